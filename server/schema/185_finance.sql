-- Finance: receipt and payment vouchers (Fina001, lines in Fina0011 made by the contract records),
-- accounting vouchers (Fina006 / Fina0061), write-off records of bill lines (Fina0012) and the
-- opening balances per counterparty (ARAP001). The write-off query reads the lines of the payable
-- bills; the bill tables made thin elsewhere get the columns it reads.

CREATE TABLE Fina001 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  BillNO        VARCHAR(50) COLLATE NOCASE,
  CredenceNO    VARCHAR(50) COLLATE NOCASE,
  CredenceType  VARCHAR(20) COLLATE NOCASE,
  JSTYPE        VARCHAR(20) COLLATE NOCASE,
  JSYear        INTEGER,
  JSMonth       INTEGER,
  JSDay         INTEGER,
  JSDate        DATETIME,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(200) COLLATE NOCASE,
  ContractID    VARCHAR(100) COLLATE NOCASE,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  OperType      INTEGER DEFAULT 0,
  OperaterID    VARCHAR(50) COLLATE NOCASE,
  UpdateTime    DATETIME,
  IsAudi        BIT DEFAULT 0,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  AudiFlag      INTEGER DEFAULT 0,
  isLock        BIT DEFAULT 0,
  isDelete      BIT DEFAULT 0,
  IsCheck       BIT DEFAULT 0,
  CheckUserID   VARCHAR(50) COLLATE NOCASE,
  CheckTime     DATETIME,
  Pursebearer   VARCHAR(50) COLLATE NOCASE,
  Cashier       VARCHAR(50) COLLATE NOCASE,
  sanctifier    VARCHAR(50) COLLATE NOCASE,
  FPBillNO      VARCHAR(50) COLLATE NOCASE,
  BankID        VARCHAR(50) COLLATE NOCASE,
  BankName      VARCHAR(100) COLLATE NOCASE,
  CountNO       VARCHAR(50) COLLATE NOCASE,
  OperMachID    VARCHAR(50) COLLATE NOCASE,
  sMemo         TEXT COLLATE NOCASE,
  IsHZ          BIT DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX Fina001_project ON Fina001 (ComID, ProjID, OperType, JSDate);

-- Accounting vouchers: ReceiptMoney of a line is its debit, PayMoney its credit.
CREATE TABLE Fina006 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  JSTYPE        VARCHAR(20) COLLATE NOCASE,
  JSYear        INTEGER,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(50) COLLATE NOCASE,
  JSMonth       INTEGER,
  isLock        BIT DEFAULT 0,
  JSDate        DATETIME,
  BillNO        VARCHAR(50) COLLATE NOCASE,
  isDelete      BIT DEFAULT 0,
  IsAudi        BIT DEFAULT 0,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  OperaterID    VARCHAR(20) COLLATE NOCASE,
  UpdateTime    DATETIME,
  sMemo         TEXT COLLATE NOCASE,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  OperType      SMALLINT DEFAULT 0,
  CredenceNO    VARCHAR(20) COLLATE NOCASE,
  CredenceType  VARCHAR(20) COLLATE NOCASE,
  JSDay         INTEGER,
  OperMachID    VARCHAR(50) COLLATE NOCASE,
  ContractID    VARCHAR(50) COLLATE NOCASE,
  IsCheck       BIT DEFAULT 0,
  CheckUserID   VARCHAR(20) COLLATE NOCASE,
  CheckTime     DATETIME,
  Pursebearer   VARCHAR(20) COLLATE NOCASE,
  Cashier       VARCHAR(20) COLLATE NOCASE,
  sanctifier    VARCHAR(20) COLLATE NOCASE,
  FPBillNO      VARCHAR(20) COLLATE NOCASE,
  BankID        VARCHAR(20) COLLATE NOCASE,
  BankName      VARCHAR(50) COLLATE NOCASE,
  CountNO       VARCHAR(50) COLLATE NOCASE,
  IsHZ          BIT DEFAULT 0,
  PRIMARY KEY (MachID)
);
CREATE INDEX Fina006_project ON Fina006 (ComID, ProjID, JSYear, JSMonth);

CREATE TABLE Fina0061 (
  AID           INTEGER IDENTITY,
  PKID          VARCHAR(50) COLLATE NOCASE NOT NULL,
  MachID        VARCHAR(50) COLLATE NOCASE,
  CostID        VARCHAR(20) COLLATE NOCASE,
  CostName      VARCHAR(50) COLLATE NOCASE,
  Quote         VARCHAR(50) COLLATE NOCASE,
  Price         DECIMAL(18,5),
  Total         DECIMAL(18,5),
  ReceiptMoney  DECIMAL(18,5),
  PayMoney      DECIMAL(18,5),
  Direction     VARCHAR(10) COLLATE NOCASE,
  Notes         TEXT COLLATE NOCASE,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ContractID    VARCHAR(50) COLLATE NOCASE,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  JSType        VARCHAR(20) COLLATE NOCASE,
  IsAudi        BIT DEFAULT 0,
  ProjID        VARCHAR(20) COLLATE NOCASE,
  IsLock        BIT DEFAULT 0,
  IsDelete      BIT DEFAULT 0,
  UpdateTime    DATETIME,
  OperType      INTEGER DEFAULT 0,
  PRIMARY KEY (PKID)
);
CREATE INDEX Fina0061_voucher ON Fina0061 (MachID, ComID);

-- Write-off records: MachID is the written-off bill line's PKID and CredenceType its kind; every
-- save adds records under a new BillNO, HavePay the earlier total and PayMoney the new payment.
CREATE TABLE Fina0012 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(100) COLLATE NOCASE NOT NULL,
  CredenceType  VARCHAR(20) COLLATE NOCASE NOT NULL,
  BillNO        VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(200) COLLATE NOCASE,
  ContractID    VARCHAR(100) COLLATE NOCASE,
  ContractNO    VARCHAR(50) COLLATE NOCASE,
  sName         VARCHAR(100) COLLATE NOCASE,
  Quote         VARCHAR(100) COLLATE NOCASE,
  TotalMoney    DECIMAL(18,5),
  HavePay       DECIMAL(18,5),
  PayMoney      DECIMAL(18,5),
  JSYear        INTEGER,
  JSMonth       INTEGER,
  JSDay         INTEGER,
  JSDate        DATETIME,
  Notes         TEXT COLLATE NOCASE,
  OperType      INTEGER DEFAULT 3,
  OperaterID    VARCHAR(50) COLLATE NOCASE,
  UpdateTime    DATETIME,
  IsLock        BIT DEFAULT 0,
  IsDelete      BIT DEFAULT 0,
  PRIMARY KEY (MachID, CredenceType, BillNO)
);
CREATE INDEX Fina0012_company ON Fina0012 (ComID, ProjID);

-- Opening balances per project and counterparty.
CREATE TABLE ARAP001 (
  AID           INTEGER IDENTITY,
  MachID        VARCHAR(50) COLLATE NOCASE NOT NULL,
  ComID         VARCHAR(20) COLLATE NOCASE,
  ProjID        VARCHAR(50) COLLATE NOCASE,
  CGComID       VARCHAR(50) COLLATE NOCASE,
  CGComName     VARCHAR(200) COLLATE NOCASE,
  isDelete      BIT DEFAULT 0,
  AR            FLOAT,
  AP            FLOAT,
  Balance       FLOAT,
  Currency      VARCHAR(20) COLLATE NOCASE,
  OperaterID    VARCHAR(50) COLLATE NOCASE,
  UpdateTime    DATETIME,
  AssessorID    VARCHAR(50) COLLATE NOCASE,
  AuditingTime  DATETIME,
  JSYear        INTEGER,
  JSMonth       INTEGER,
  JSDay         INTEGER,
  JSDate        DATETIME,
  ReceiptMoney  FLOAT,
  PayMoney      FLOAT,
  PRIMARY KEY (MachID)
);

-- What the write-off query reads of the bill lines made thin elsewhere (Oper0031 has its AID and OperType from
-- the hire bills).
ALTER TABLE Oper004 ADD COLUMN TheType VARCHAR(20) COLLATE NOCASE;
ALTER TABLE Oper0041 ADD COLUMN AID INTEGER IDENTITY;
ALTER TABLE Oper0041 ADD COLUMN OperType INTEGER;
ALTER TABLE Oper0041 ADD COLUMN Total DECIMAL(18,5);
ALTER TABLE Oper0041 ADD COLUMN Price DECIMAL(18,5);
ALTER TABLE Oper0041 ADD COLUMN Notes TEXT COLLATE NOCASE;
