-- The software update (FileTransferService and the update control window): the version record of a
-- program id (CurSoftInfo, DSP_CurSoftInfo) and its download list (DownLoadFileLog,
-- DSP_DownLoadFileLog). The server's version of a program id is SoftVer, the message of the update
-- question sMsg. The files lie in the server's file folder under their bare names.
--
-- Digest holds the SHA-256 (lower-case hexadecimal) that the download list gives for the file, so
-- that clients refuse a file that does not match. It is taken from the file when the list is first
-- asked for after the row or the file changed: a change of FileName or FileVer clears it (trigger
-- below), and so does every write to the file through the file service. A file changed in the
-- folder behind the service's back then no longer matches the digest its clients get.

CREATE TABLE CurSoftInfo (
  AID          INTEGER IDENTITY,
  SoftID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  SoftName     VARCHAR(100) COLLATE NOCASE,
  SoftVer      INTEGER DEFAULT 0,
  CurUpdateVer INTEGER DEFAULT 0,
  IsClient     BIT DEFAULT 1,
  IsAllDown    BIT DEFAULT 0,
  IsAllUpdate  BIT DEFAULT 0,
  sMsg         VARCHAR(500) COLLATE NOCASE,
  PRIMARY KEY (SoftID)
);

CREATE TABLE DownLoadFileLog (
  AID         INTEGER PRIMARY KEY AUTOINCREMENT,
  SoftID      VARCHAR(50) COLLATE NOCASE NOT NULL,
  FileName    VARCHAR(50) COLLATE NOCASE NOT NULL,
  FileVer     INTEGER NOT NULL DEFAULT 0,
  IsDownLoad  BIT DEFAULT 0,
  SavePath    VARCHAR(50) COLLATE NOCASE,
  UpdatePath  VARCHAR(50) COLLATE NOCASE,
  FileType    INTEGER DEFAULT 0,
  IsClient    BIT DEFAULT 1,
  MD5         VARCHAR(250) COLLATE NOCASE,
  Digest      VARCHAR(64) COLLATE NOCASE
);
CREATE INDEX DownLoadFileLog_soft ON DownLoadFileLog (SoftID, FileVer);
CREATE INDEX DownLoadFileLog_name ON DownLoadFileLog (FileName);

CREATE TRIGGER DownLoadFileLog_digest AFTER UPDATE OF FileName, FileVer ON DownLoadFileLog
BEGIN
  UPDATE DownLoadFileLog SET Digest = NULL WHERE AID = NEW.AID;
END;
