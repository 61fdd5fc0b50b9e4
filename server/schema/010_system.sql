-- Users, groups, rights, system objects, numbering, parameters and the data dictionary.
-- Conventions: see README.md in this folder.

-- Users. UserID is the login name; AutoID its stored-id form (the upper-cased name, each byte in
-- hexadecimal), which the group, project and rights tables hold. sPassword is the MD5 digest
-- (32 lower-case hex digits) of the lower-cased password.
CREATE TABLE sys001 (
  Aid          INTEGER IDENTITY,
  ComID        VARCHAR(40) COLLATE NOCASE,
  RoleID       VARCHAR(20) COLLATE NOCASE,
  UserID       VARCHAR(40) COLLATE NOCASE NOT NULL,
  UserName     VARCHAR(60) COLLATE NOCASE,
  sPassword    VARCHAR(250) COLLATE NOCASE,
  UserLevel    INTEGER DEFAULT 77,
  EmpowerType  VARCHAR(50) COLLATE NOCASE DEFAULT '仅密码验证',
  Secret       VARCHAR(128) COLLATE NOCASE,
  Secret2      VARCHAR(200) COLLATE NOCASE,
  AutoID       VARCHAR(20) COLLATE NOCASE,
  isDelete     BIT DEFAULT 0,
  UserDisplay  VARCHAR(20) COLLATE NOCASE,
  Valide       BIT DEFAULT 0,
  ClerkID      VARCHAR(20) COLLATE NOCASE,
  ClerkName    VARCHAR(50) COLLATE NOCASE,
  DataLevel    SMALLINT,
  AudiLevel    SMALLINT,
  ZW           VARCHAR(20) COLLATE NOCASE,
  Tel          VARCHAR(30) COLLATE NOCASE,
  OtherCompID  VARCHAR(60) COLLATE NOCASE,
  eMail        VARCHAR(150) COLLATE NOCASE,
  QQ           VARCHAR(20) COLLATE NOCASE,
  PRIMARY KEY (UserID)
);
CREATE INDEX sys001_AutoID ON sys001 (AutoID);

-- User groups of a company.
CREATE TABLE sys002 (
  Aid        INTEGER IDENTITY,
  comID      VARCHAR(20) COLLATE NOCASE NOT NULL,
  roleID     VARCHAR(20) COLLATE NOCASE NOT NULL,
  rolename   VARCHAR(50) COLLATE NOCASE,
  roletype   VARCHAR(1) COLLATE NOCASE,
  smemo      VARCHAR(50) COLLATE NOCASE,
  RegDefalt  VARCHAR(2) COLLATE NOCASE,
  isDelete   BIT DEFAULT 0,
  PRIMARY KEY (comID, roleID)
);

-- Rights of a group on a system object ("1" granted).
CREATE TABLE sys003 (
  comID       VARCHAR(20) COLLATE NOCASE NOT NULL,
  roleID      VARCHAR(20) COLLATE NOCASE NOT NULL,
  ObjectID    VARCHAR(40) COLLATE NOCASE NOT NULL,
  cansee      VARCHAR(1) COLLATE NOCASE,
  canadd      VARCHAR(1) COLLATE NOCASE,
  candel      VARCHAR(1) COLLATE NOCASE,
  canedit     VARCHAR(1) COLLATE NOCASE,
  canquery    VARCHAR(1) COLLATE NOCASE,
  cancopy     VARCHAR(1) COLLATE NOCASE,
  canaudit    VARCHAR(1) COLLATE NOCASE,
  canreaudit  VARCHAR(1) COLLATE NOCASE,
  canexport   VARCHAR(1) COLLATE NOCASE,
  canprint    VARCHAR(1) COLLATE NOCASE,
  sother      VARCHAR(1) COLLATE NOCASE,
  PRIMARY KEY (comID, roleID, ObjectID)
);

-- Rights of a user (UserID in the stored-id form) on a system object; RoleID names the group
-- the row came from, empty for a right given to the user alone.
CREATE TABLE sys004 (
  ComID       VARCHAR(20) COLLATE NOCASE NOT NULL,
  UserID      VARCHAR(40) COLLATE NOCASE NOT NULL,
  ObjectID    VARCHAR(40) COLLATE NOCASE NOT NULL,
  RoleID      VARCHAR(20) COLLATE NOCASE,
  cansee      VARCHAR(1) COLLATE NOCASE,
  canadd      VARCHAR(1) COLLATE NOCASE,
  candel      VARCHAR(1) COLLATE NOCASE,
  canedit     VARCHAR(1) COLLATE NOCASE,
  canquery    VARCHAR(1) COLLATE NOCASE,
  cancopy     VARCHAR(1) COLLATE NOCASE,
  canaudit    VARCHAR(1) COLLATE NOCASE,
  canreaudit  VARCHAR(1) COLLATE NOCASE,
  canexport   VARCHAR(1) COLLATE NOCASE,
  canprint    VARCHAR(1) COLLATE NOCASE,
  sother      VARCHAR(1) COLLATE NOCASE,
  PRIMARY KEY (ComID, UserID, ObjectID)
);

-- System objects: the windows and menu actions rights are granted on, as a tree.
CREATE TABLE Sys005 (
  objectid    VARCHAR(40) COLLATE NOCASE NOT NULL,
  classname   VARCHAR(100) COLLATE NOCASE,
  objectname  VARCHAR(100) COLLATE NOCASE,
  parentid    VARCHAR(40) COLLATE NOCASE,
  sysflag     SMALLINT,
  belongForm  VARCHAR(50) COLLATE NOCASE,
  IsBill      SMALLINT DEFAULT 0,
  MulAudi     SMALLINT DEFAULT 0,
  ActName     VARCHAR(50) COLLATE NOCASE,
  IsClose     BIT DEFAULT 0,
  AID         INTEGER IDENTITY,
  PRIMARY KEY (objectid)
);

-- Numbering sequences (GetID per company, project and kind; GetIDEx per type with empty ComID
-- and ProjID). CurID is the last number issued.
CREATE TABLE Sys006 (
  sName    VARCHAR(50) COLLATE NOCASE NOT NULL,
  BeginID  INTEGER DEFAULT 1,
  CurID    INTEGER DEFAULT 0,
  iStep    INTEGER DEFAULT 1,
  MLength  INTEGER DEFAULT 3,
  EndID    INTEGER DEFAULT 0,
  BegBZ    VARCHAR(20) COLLATE NOCASE DEFAULT '',
  EndBZ    VARCHAR(20) COLLATE NOCASE DEFAULT '',
  ComID    VARCHAR(20) COLLATE NOCASE NOT NULL DEFAULT '',
  ProjID   VARCHAR(20) COLLATE NOCASE NOT NULL DEFAULT '',
  AID      INTEGER IDENTITY,
  PRIMARY KEY (sName, ComID, ProjID)
);

-- The data dictionary: short pick lists grouped by type.
CREATE TABLE Sys007 (
  AID        INTEGER PRIMARY KEY AUTOINCREMENT,
  sNo        VARCHAR(20) COLLATE NOCASE,
  sType      VARCHAR(20) COLLATE NOCASE,
  sName      VARCHAR(50) COLLATE NOCASE,
  IsDefault  BIT DEFAULT 0,
  IsDelete   BIT DEFAULT 0,
  Profix     VARCHAR(10) COLLATE NOCASE,
  IsSys      BIT DEFAULT 0,
  IsAudi     BIT DEFAULT 0
);
CREATE INDEX Sys007_type ON Sys007 (sType, sNo);

-- Projects a user of level 77 may open (UserID in the stored-id form).
CREATE TABLE sys020 (
  ComID   VARCHAR(20) COLLATE NOCASE,
  UserID  VARCHAR(40) COLLATE NOCASE NOT NULL,
  ProjID  VARCHAR(50) COLLATE NOCASE NOT NULL,
  PRIMARY KEY (UserID, ProjID)
);

-- Group membership of users (UserID in the stored-id form).
CREATE TABLE Sys030 (
  Aid     INTEGER IDENTITY,
  ComID   VARCHAR(20) COLLATE NOCASE NOT NULL,
  UserID  VARCHAR(40) COLLATE NOCASE NOT NULL,
  RoleID  VARCHAR(20) COLLATE NOCASE NOT NULL,
  PRIMARY KEY (ComID, UserID, RoleID)
);

-- System parameters per company and project group prefix (ProjID; empty for the company
-- itself). Switches hold "1" for on.
CREATE TABLE Sys090 (
  AID     INTEGER IDENTITY,
  ComID   VARCHAR(20) COLLATE NOCASE NOT NULL DEFAULT '',
  sName   VARCHAR(50) COLLATE NOCASE NOT NULL,
  sVale   VARCHAR(100) COLLATE NOCASE,
  ProjID  VARCHAR(20) COLLATE NOCASE NOT NULL DEFAULT '',
  PRIMARY KEY (ComID, ProjID, sName)
);
