-- Tip messages of the navigation window: short notices per company and project that the client
-- asks for with "Exec GetTipMsg '<ComID>','<ProjID>'". An empty ComID or ProjID reaches every
-- company or project; a tip shows between its BeginDate and EndDate (either may be open).
CREATE TABLE SysTipMsg (
  AID        INTEGER PRIMARY KEY AUTOINCREMENT,
  ComID      VARCHAR(20) COLLATE NOCASE NOT NULL DEFAULT '',
  ProjID     VARCHAR(50) COLLATE NOCASE NOT NULL DEFAULT '',
  sName      VARCHAR(100) COLLATE NOCASE NOT NULL,
  sMemo      TEXT COLLATE NOCASE,
  BeginDate  DATETIME,
  EndDate    DATETIME,
  OperaterID VARCHAR(50) COLLATE NOCASE,
  UpdateTime DATETIME,
  IsDelete   BIT DEFAULT 0
);
CREATE INDEX SysTipMsg_target ON SysTipMsg (ComID, ProjID);
