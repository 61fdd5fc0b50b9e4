-- The client's program id at version 0 with no files to download: a fresh client never updates.
INSERT INTO CurSoftInfo (SoftID, SoftName, SoftVer, CurUpdateVer, IsClient, sMsg)
VALUES ('MorvexPro', '客户端', 0, 0, 1, '');
