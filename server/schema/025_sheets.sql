-- Sheet windows: the server's templates (Sys999, read by every sheet window by its template mode)
-- and the tables of the sample bill "材料入库单" (the framework's sample form FormList/sample_bill.cll),
-- a master/detail bill with the check and after-save procedures of server/procedures/sheets.cpp.

CREATE TABLE Sys999 (
  AID INTEGER PRIMARY KEY AUTOINCREMENT,
  ObjectName VARCHAR(100) COLLATE NOCASE,   -- caption of the window the template belongs to
  fileName VARCHAR(100) COLLATE NOCASE,     -- file name of the template
  cellType INTEGER DEFAULT 0,               -- 0 shared, 1 one company, 2 one project
  comid VARCHAR(20) COLLATE NOCASE,
  projid VARCHAR(30) COLLATE NOCASE,
  isaudi BIT DEFAULT 0,
  isdelete BIT DEFAULT 0,
  isFroze BIT DEFAULT 0,                    -- the record rows are frozen
  FileBlob BLOB,                            -- the stored (scrambled) template
  OperaterID VARCHAR(100) COLLATE NOCASE,
  UpdateTime DATETIME
);
CREATE INDEX Sys999_lookup ON Sys999 (ObjectName, fileName, cellType);

CREATE TABLE SampleBill (
  PKID VARCHAR(60) COLLATE NOCASE NOT NULL PRIMARY KEY,
  ComID VARCHAR(20) COLLATE NOCASE,
  ProjID VARCHAR(30) COLLATE NOCASE,
  BillNo VARCHAR(40) COLLATE NOCASE,
  JSDate DATETIME,
  StoreRoomName VARCHAR(60) COLLATE NOCASE,
  CGComID VARCHAR(30) COLLATE NOCASE,
  CGComName VARCHAR(100) COLLATE NOCASE,
  ProjName VARCHAR(100) COLLATE NOCASE,
  OperaterID VARCHAR(100) COLLATE NOCASE,
  StoreMan VARCHAR(40) COLLATE NOCASE,
  IsAudi BIT DEFAULT 0,
  TotalMoney DECIMAL(18,2),
  UpdateTime DATETIME
);
CREATE INDEX SampleBill_project ON SampleBill (ComID, ProjID, BillNo);

CREATE TABLE SampleBillDetail (
  AID INTEGER IDENTITY,
  PKID VARCHAR(60) COLLATE NOCASE NOT NULL PRIMARY KEY,
  MasterID VARCHAR(60) COLLATE NOCASE,
  RecNO INTEGER,
  MaterialName VARCHAR(100) COLLATE NOCASE,
  TheType VARCHAR(60) COLLATE NOCASE,
  TheUnit VARCHAR(20) COLLATE NOCASE,
  Total DECIMAL(18,4),
  Price DECIMAL(18,4),
  Money DECIMAL(18,2),
  Memo VARCHAR(200) COLLATE NOCASE,
  IsAudi BIT DEFAULT 0
);
CREATE INDEX SampleBillDetail_master ON SampleBillDetail (MasterID);
