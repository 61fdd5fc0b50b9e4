-- Hire of turnover materials and equipment. The material hire, return, settlement and amortisation
-- bills are Oper002/Oper0021 rows of kinds 4 to 7 (100_materials.sql). The equipment bills
-- (Oper003/Oper0031, made by 082_contract_bills.sql with the columns the contract view reads)
-- gain the columns of their windows: kinds 0 hire, 1 return, 2 purchase and amortisation,
-- 3 monthly settlement; SycTotal is the signed quantity on hire of a line. base009 is the
-- equipment register of a project group.
ALTER TABLE Oper003 ADD COLUMN AID INTEGER IDENTITY;
ALTER TABLE Oper003 ADD COLUMN SubProjID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN SubProjName VARCHAR(255) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN JSType VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN CostID VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN ContractID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN TotalMoney DECIMAL(18,2);
ALTER TABLE Oper003 ADD COLUMN sMemo VARCHAR(255) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN OperaterID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN UpdateTime DATETIME;
ALTER TABLE Oper003 ADD COLUMN IsAudi BIT DEFAULT 0;
ALTER TABLE Oper003 ADD COLUMN AssessorID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper003 ADD COLUMN AuditingTime DATETIME;
ALTER TABLE Oper003 ADD COLUMN AudiFlag INTEGER DEFAULT 0;
ALTER TABLE Oper003 ADD COLUMN IsLock BIT DEFAULT 0;
ALTER TABLE Oper003 ADD COLUMN isDelete BIT DEFAULT 0;
CREATE INDEX Oper003_project ON Oper003 (ComID, ProjID, OperType, JSDate);

ALTER TABLE Oper0031 ADD COLUMN AID INTEGER IDENTITY;
ALTER TABLE Oper0031 ADD COLUMN OperType INTEGER;
ALTER TABLE Oper0031 ADD COLUMN SubProjID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0031 ADD COLUMN CGComID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0031 ADD COLUMN JSType VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper0031 ADD COLUMN SycTotal DECIMAL(18,5);
ALTER TABLE Oper0031 ADD COLUMN TotalTime DECIMAL(18,5);
ALTER TABLE Oper0031 ADD COLUMN sMemo VARCHAR(255) COLLATE NOCASE;
ALTER TABLE Oper0031 ADD COLUMN IsAudi BIT DEFAULT 0;
ALTER TABLE Oper0031 ADD COLUMN OperaterID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE Oper0031 ADD COLUMN UpdateTime DATETIME;
CREATE INDEX Oper0031_bill ON Oper0031 (MachID, OperType);
CREATE INDEX Oper0031_facility ON Oper0031 (FacilityID);

-- The equipment register: machines, temporary facilities and tools of a project group; FacilityID
-- is unique within the group (checked by the register window), ParentID the parent's number.
CREATE TABLE base009 (
  AID            INTEGER PRIMARY KEY AUTOINCREMENT,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  FacilityID     VARCHAR(50) COLLATE NOCASE NOT NULL,
  ParentID       VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  TheType        VARCHAR(100) COLLATE NOCASE,
  theUnit        VARCHAR(20) COLLATE NOCASE,
  TheClass       VARCHAR(20) COLLATE NOCASE,
  ContractNO     VARCHAR(50) COLLATE NOCASE,
  CGComID        VARCHAR(50) COLLATE NOCASE,
  CGComName      VARCHAR(100) COLLATE NOCASE,
  jcrq           DATETIME,
  现在价值       DECIMAL(18,2),
  租赁押金       DECIMAL(18,2),
  负责人         VARCHAR(50) COLLATE NOCASE,
  设备状态       VARCHAR(20) COLLATE NOCASE,
  设备所有人     VARCHAR(100) COLLATE NOCASE,
  用途           VARCHAR(255) COLLATE NOCASE,
  说明           VARCHAR(255) COLLATE NOCASE,
  工作时限       INTEGER,
  CheckMonth     INTEGER,
  CheckDate      INTEGER,
  IsReject       BIT DEFAULT 0,
  报废日期       DATETIME,
  报废说明       VARCHAR(255) COLLATE NOCASE,
  报废审核       VARCHAR(50) COLLATE NOCASE,
  完成工程量     INTEGER,
  工程单位       VARCHAR(20) COLLATE NOCASE,
  Price          DECIMAL(18,4),
  Total          SMALLINT,
  UseDept        VARCHAR(100) COLLATE NOCASE,
  tsbl           DECIMAL(18,4),
  Istx           BIT DEFAULT 0,
  IsAudi         BIT DEFAULT 0,
  audiClerk      VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  isLock         BIT DEFAULT 0,
  isDelete       BIT DEFAULT 0,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  HandNO         VARCHAR(50) COLLATE NOCASE,
  MachID         VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX base009_group ON base009 (ComID, ProjID, FacilityID);
