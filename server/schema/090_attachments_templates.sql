-- Attachments of bills (the attachment buttons of the sheet windows): each upload (translog) and
-- each reading (Readlog). The file itself lies in the server's file folder as window caption +
-- bill id + extension.
CREATE TABLE translog (
  AID       INTEGER IDENTITY,
  machid    VARCHAR(60) COLLATE NOCASE NOT NULL,
  ComID     VARCHAR(20) COLLATE NOCASE,
  ProjID    VARCHAR(50) COLLATE NOCASE,
  billID    VARCHAR(200) COLLATE NOCASE,
  billNO    VARCHAR(100) COLLATE NOCASE,
  FileName  VARCHAR(255) COLLATE NOCASE,
  sType     VARCHAR(20) COLLATE NOCASE,
  UserID    VARCHAR(50) COLLATE NOCASE,
  opertime  DATETIME,
  PRIMARY KEY (machid)
);
CREATE INDEX translog_bill ON translog (billID, opertime);

CREATE TABLE Readlog (
  AID       INTEGER IDENTITY,
  machid    VARCHAR(60) COLLATE NOCASE NOT NULL,
  comid     VARCHAR(20) COLLATE NOCASE,
  projid    VARCHAR(50) COLLATE NOCASE,
  billID    VARCHAR(200) COLLATE NOCASE,
  billNO    VARCHAR(100) COLLATE NOCASE,
  UserID    VARCHAR(50) COLLATE NOCASE,
  opertime  DATETIME,
  PRIMARY KEY (machid)
);
CREATE INDEX Readlog_bill ON Readlog (billID);

-- The sheet templates (Sys999): the columns the template upgrade control keeps beside those the
-- sheet windows read. The table is the sheet windows'; it is made here only when they are absent.
CREATE TABLE IF NOT EXISTS Sys999 (
  AID INTEGER PRIMARY KEY AUTOINCREMENT,
  ObjectName VARCHAR(100) COLLATE NOCASE,
  fileName VARCHAR(100) COLLATE NOCASE,
  cellType INTEGER DEFAULT 0,
  comid VARCHAR(20) COLLATE NOCASE,
  projid VARCHAR(30) COLLATE NOCASE,
  isaudi BIT DEFAULT 0,
  isdelete BIT DEFAULT 0,
  isFroze BIT DEFAULT 0,
  FileBlob BLOB,
  OperaterID VARCHAR(100) COLLATE NOCASE,
  UpdateTime DATETIME
);
ALTER TABLE Sys999 ADD COLUMN MachID VARCHAR(60) COLLATE NOCASE;
ALTER TABLE Sys999 ADD COLUMN ObjectID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Sys999 ADD COLUMN iVer INTEGER DEFAULT 1;
ALTER TABLE Sys999 ADD COLUMN sysflag INTEGER DEFAULT 0;
ALTER TABLE Sys999 ADD COLUMN iBillType INTEGER DEFAULT 0;
ALTER TABLE Sys999 ADD COLUMN MD5 VARCHAR(250) COLLATE NOCASE;
ALTER TABLE Sys999 ADD COLUMN runParams VARCHAR(500) COLLATE NOCASE;
CREATE INDEX IF NOT EXISTS Sys999_machid ON Sys999 (MachID);
