-- The client's program id at the build number of the client built beside it (the fourth number of
-- the version in the top CMakeLists.txt) with no files to download: a fresh client never updates,
-- and its "软件升级" finds the versions equal and offers to install again.
INSERT INTO CurSoftInfo (SoftID, SoftName, SoftVer, CurUpdateVer, IsClient, sMsg)
VALUES ('MorvexPro', '客户端', 1, 1, 1, '');
