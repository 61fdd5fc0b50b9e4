-- The software update: the version a program id is at on this server, with the message shown in
-- the update question, and the download list of its files (FileTransferService). The files
-- themselves lie in the server's file folder under their bare names.

CREATE TABLE SoftVer (
  SoftID   VARCHAR(50) COLLATE NOCASE NOT NULL,
  FileVer  INTEGER DEFAULT 0,
  sMsg     VARCHAR(500) COLLATE NOCASE,
  PRIMARY KEY (SoftID)
);

CREATE TABLE SoftFile (
  AID         INTEGER PRIMARY KEY AUTOINCREMENT,
  SoftID      VARCHAR(50) COLLATE NOCASE NOT NULL,
  FileName    VARCHAR(255) COLLATE NOCASE NOT NULL,
  FileVer     INTEGER NOT NULL DEFAULT 0,
  Savepath    VARCHAR(255) COLLATE NOCASE,
  updatePath  VARCHAR(255) COLLATE NOCASE,
  FileType    INTEGER DEFAULT 0,
  IsClient    BIT DEFAULT 1
);
CREATE INDEX SoftFile_soft ON SoftFile (SoftID, FileVer);
CREATE INDEX SoftFile_name ON SoftFile (FileName);
