-- The client's program id at version 0 with no files to download: a fresh client never updates.
INSERT INTO SoftVer (SoftID, FileVer, sMsg) VALUES ('MorvexPro', 0, '');
