-- Approval flows, the registers of documents, the construction diary and the attachments' delete
-- flags.

-- One row per action on a bill's flow: the start (StepID 0), the approval of a step (1..N), a
-- return (-1), a step missing from the definition (999). aid gives the order.
CREATE TABLE FlowDocAudi (
  aid          INTEGER IDENTITY,
  PKID         VARCHAR(60) COLLATE NOCASE NOT NULL,
  MachID       VARCHAR(100) COLLATE NOCASE,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  jstype       VARCHAR(100) COLLATE NOCASE,
  StepID       INTEGER,
  stepName     VARCHAR(100) COLLATE NOCASE,
  flowID       VARCHAR(50) COLLATE NOCASE,
  isAudi       BIT DEFAULT 0,
  isHQ         BIT DEFAULT 0,
  isBack       BIT DEFAULT 0,
  isComplete   BIT DEFAULT 0,
  receiveUser  VARCHAR(1000) COLLATE NOCASE,
  sMemo        VARCHAR(500) COLLATE NOCASE,
  senduser     VARCHAR(60) COLLATE NOCASE,
  sendTime     DATETIME,
  UpdateTime   DATETIME,
  OperaterID   VARCHAR(60) COLLATE NOCASE,
  Title        VARCHAR(300) COLLATE NOCASE,
  urlAddr      VARCHAR(300) COLLATE NOCASE,
  PRIMARY KEY (PKID)
);
CREATE INDEX FlowDocAudi_bill ON FlowDocAudi (jstype, MachID, aid);

-- The steps of a bill window's flow under an owner (a company or a project id).
CREATE TABLE flowStep (
  aid          INTEGER IDENTITY,
  MachID       VARCHAR(60) COLLATE NOCASE NOT NULL,
  comid        VARCHAR(50) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  FlowID       VARCHAR(50) COLLATE NOCASE,
  FlowName     VARCHAR(100) COLLATE NOCASE,
  StepID       INTEGER,
  ActionID     INTEGER,
  ActName      VARCHAR(100) COLLATE NOCASE,
  je           DECIMAL(18,2),
  ishq         BIT DEFAULT 0,
  dodays       INTEGER,
  shComLevel   VARCHAR(10) COLLATE NOCASE,
  OperaterID   VARCHAR(60) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX flowStep_owner ON flowStep (comid, FlowName, StepID);

-- The persons of a step.
CREATE TABLE FlowStepPerson (
  aid          INTEGER IDENTITY,
  MachID       VARCHAR(60) COLLATE NOCASE NOT NULL,
  comid        VARCHAR(50) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  Flowid       VARCHAR(50) COLLATE NOCASE,
  stepid       INTEGER,
  FlowName     VARCHAR(100) COLLATE NOCASE,
  ActionID     INTEGER,
  UserID       VARCHAR(40) COLLATE NOCASE,
  UserName     VARCHAR(60) COLLATE NOCASE,
  Type         INTEGER,
  OperaterID   VARCHAR(60) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX FlowStepPerson_step ON FlowStepPerson (comid, FlowName, stepid);

-- Document registers: one file per record (qz001; the fund plans jh001).
CREATE TABLE qz001 (
  aid          INTEGER IDENTITY,
  MachID       VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  CostID       VARCHAR(20) COLLATE NOCASE,
  JStype       VARCHAR(60) COLLATE NOCASE,
  zllb         VARCHAR(50) COLLATE NOCASE,
  fileext      VARCHAR(20) COLLATE NOCASE,
  filename     VARCHAR(255) COLLATE NOCASE,
  jsdate       DATETIME,
  jsyear       INTEGER,
  jsmonth      INTEGER,
  billno       VARCHAR(100) COLLATE NOCASE,
  sName        VARCHAR(200) COLLATE NOCASE,
  sMemo        VARCHAR(500) COLLATE NOCASE,
  Money        DECIMAL(18,2),
  xh           INTEGER,
  isdelete     BIT DEFAULT 0,
  IsAudi       BIT DEFAULT 0,
  OperaterID   VARCHAR(60) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX qz001_cost ON qz001 (CostID, ProjID);

-- The fund plans (jh001, made by the contracts' schema) are a register as well.
ALTER TABLE jh001 ADD COLUMN CostID VARCHAR(20) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN JStype VARCHAR(60) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN zllb VARCHAR(50) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN fileext VARCHAR(20) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN filename VARCHAR(255) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN jsdate DATETIME;
ALTER TABLE jh001 ADD COLUMN jsyear INTEGER;
ALTER TABLE jh001 ADD COLUMN jsmonth INTEGER;
ALTER TABLE jh001 ADD COLUMN billno VARCHAR(100) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN sName VARCHAR(200) COLLATE NOCASE;
ALTER TABLE jh001 ADD COLUMN xh INTEGER;
ALTER TABLE jh001 ADD COLUMN isdelete BIT DEFAULT 0;

-- The construction diary: one entry per day and project.
CREATE TABLE Log001 (
  aid          INTEGER IDENTITY,
  MachID       VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID        VARCHAR(20) COLLATE NOCASE,
  ProjID       VARCHAR(50) COLLATE NOCASE,
  JSDate       DATETIME,
  Weather      VARCHAR(50) COLLATE NOCASE,
  Temperature  VARCHAR(50) COLLATE NOCASE,
  sMemo        TEXT COLLATE NOCASE,
  Quality      TEXT COLLATE NOCASE,
  Safety       TEXT COLLATE NOCASE,
  Recorder     VARCHAR(60) COLLATE NOCASE,
  IsAudi       BIT DEFAULT 0,
  OperaterID   VARCHAR(60) COLLATE NOCASE,
  UpdateTime   DATETIME,
  PRIMARY KEY (MachID)
);
CREATE INDEX Log001_proj ON Log001 (ProjID, JSDate);

-- The kind of a company row in the flow set-up's user tree (1: a company; users are 5).
ALTER TABLE base001 ADD COLUMN Type INTEGER DEFAULT 1;
