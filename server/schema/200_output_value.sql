-- The construction output value of a unit work per owner and month, kept by the output value sheet.
CREATE TABLE SG010 (
  AID          INTEGER IDENTITY,
  MachID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE NOT NULL,
  JsDate       DATETIME NOT NULL,
  JSYear       INTEGER NOT NULL,
  JSMonth      INTEGER NOT NULL,
  JSType       VARCHAR(20) COLLATE NOCASE DEFAULT '0',
  cgcomid      VARCHAR(20) COLLATE NOCASE NOT NULL,
  cgcomName    VARCHAR(100) COLLATE NOCASE,
  bywcl        DECIMAL(18,2) NOT NULL,
  sMemo        VARCHAR(255) COLLATE NOCASE,
  OperaterID   VARCHAR(50) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX SG010_project ON SG010 (ComID, ProjID, JSYear, JSMonth);
