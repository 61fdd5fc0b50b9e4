-- Attendance and labour wages: punch records (hr009), monthly attendance rows with one mark per
-- day (base0066), the staff view of the punch list (View_hr009KQ), and the wage sheets of a
-- labour team (gz001, created with its team columns by the organisation file and completed here)
-- with one line per worker (gz0011).
--
-- Day marks in D1..D31: "√" present, "迟" late, "退" left early, "T" both, "到" arrived on a day
-- not yet over. cqDate counts the "√" marks.

CREATE TABLE IF NOT EXISTS hr009 (
  AID            INTEGER IDENTITY,
  machid         VARCHAR(100) COLLATE NOCASE NOT NULL,
  ComID          VARCHAR(20) COLLATE NOCASE,
  projid         VARCHAR(50) COLLATE NOCASE,
  ClerkID        VARCHAR(50) COLLATE NOCASE,
  ClerkName      VARCHAR(50) COLLATE NOCASE,
  sfid           VARCHAR(50) COLLATE NOCASE,
  zylbid         VARCHAR(50) COLLATE NOCASE,
  zylbname       VARCHAR(50) COLLATE NOCASE,
  ProjGroupID    VARCHAR(50) COLLATE NOCASE,
  jsdate         DATETIME,
  jsdate1        DATETIME,
  jsyear         INTEGER,
  jsmonth        INTEGER,
  jstype         VARCHAR(20) COLLATE NOCASE,
  addr           TEXT COLLATE NOCASE,
  Image          BLOB,
  isdelete       BIT DEFAULT 0,
  IsAudi         BIT DEFAULT 0,
  AssessorID     VARCHAR(50) COLLATE NOCASE,
  AuditingTime   DATETIME,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (machid)
);
CREATE INDEX IF NOT EXISTS hr009_clerk_date ON hr009 (ComID, ClerkID, jsdate);
CREATE INDEX IF NOT EXISTS hr009_date ON hr009 (jsdate);

CREATE TABLE IF NOT EXISTS base0066 (
  AID            INTEGER IDENTITY,
  machid         VARCHAR(100) COLLATE NOCASE NOT NULL,
  comid          VARCHAR(20) COLLATE NOCASE,
  projid         VARCHAR(50) COLLATE NOCASE,
  clerkID        VARCHAR(50) COLLATE NOCASE,
  clerkName      VARCHAR(50) COLLATE NOCASE,
  SFID           VARCHAR(50) COLLATE NOCASE,
  jsyear         INTEGER,
  jsmonth        INTEGER,
  D1 VARCHAR(4) COLLATE NOCASE, D2 VARCHAR(4) COLLATE NOCASE, D3 VARCHAR(4) COLLATE NOCASE,
  D4 VARCHAR(4) COLLATE NOCASE, D5 VARCHAR(4) COLLATE NOCASE, D6 VARCHAR(4) COLLATE NOCASE,
  D7 VARCHAR(4) COLLATE NOCASE, D8 VARCHAR(4) COLLATE NOCASE, D9 VARCHAR(4) COLLATE NOCASE,
  D10 VARCHAR(4) COLLATE NOCASE, D11 VARCHAR(4) COLLATE NOCASE, D12 VARCHAR(4) COLLATE NOCASE,
  D13 VARCHAR(4) COLLATE NOCASE, D14 VARCHAR(4) COLLATE NOCASE, D15 VARCHAR(4) COLLATE NOCASE,
  D16 VARCHAR(4) COLLATE NOCASE, D17 VARCHAR(4) COLLATE NOCASE, D18 VARCHAR(4) COLLATE NOCASE,
  D19 VARCHAR(4) COLLATE NOCASE, D20 VARCHAR(4) COLLATE NOCASE, D21 VARCHAR(4) COLLATE NOCASE,
  D22 VARCHAR(4) COLLATE NOCASE, D23 VARCHAR(4) COLLATE NOCASE, D24 VARCHAR(4) COLLATE NOCASE,
  D25 VARCHAR(4) COLLATE NOCASE, D26 VARCHAR(4) COLLATE NOCASE, D27 VARCHAR(4) COLLATE NOCASE,
  D28 VARCHAR(4) COLLATE NOCASE, D29 VARCHAR(4) COLLATE NOCASE, D30 VARCHAR(4) COLLATE NOCASE,
  D31 VARCHAR(4) COLLATE NOCASE,
  cqDate         INTEGER,
  jsType         VARCHAR(20) COLLATE NOCASE,
  MaterialID     VARCHAR(50) COLLATE NOCASE,
  sName          VARCHAR(100) COLLATE NOCASE,
  SycTotal       DECIMAL(18,2),
  sMemo          VARCHAR(250) COLLATE NOCASE,
  RecNO          INTEGER,
  IsAudi         BIT DEFAULT 0,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  isdelete       BIT DEFAULT 0,
  PRIMARY KEY (machid)
);
CREATE INDEX IF NOT EXISTS base0066_month ON base0066 (comid, projid, jsyear, jsmonth, clerkID);

ALTER TABLE gz001 ADD COLUMN CGComID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN CGComName VARCHAR(100) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN SubProjID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN JSYear INTEGER;
ALTER TABLE gz001 ADD COLUMN JSMonth INTEGER;
ALTER TABLE gz001 ADD COLUMN JSDate DATETIME;
ALTER TABLE gz001 ADD COLUMN CostID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN JSType VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN OperType INTEGER;
ALTER TABLE gz001 ADD COLUMN BillNO VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN sMemo VARCHAR(250) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN TotalMoney DECIMAL(18,2);
ALTER TABLE gz001 ADD COLUMN IsAudi BIT DEFAULT 0;
ALTER TABLE gz001 ADD COLUMN OperaterID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN UpdateTime DATETIME;
ALTER TABLE gz001 ADD COLUMN AssessorID VARCHAR(50) COLLATE NOCASE;
ALTER TABLE gz001 ADD COLUMN AuditingTime DATETIME;
ALTER TABLE gz001 ADD COLUMN isDelete BIT DEFAULT 0;

CREATE TABLE IF NOT EXISTS gz0011 (
  PKID           VARCHAR(100) COLLATE NOCASE NOT NULL,
  MachID         VARCHAR(100) COLLATE NOCASE,
  ComID          VARCHAR(20) COLLATE NOCASE,
  ProjID         VARCHAR(50) COLLATE NOCASE,
  opertype       INTEGER,
  xh             INTEGER,
  clerkID        VARCHAR(50) COLLATE NOCASE,
  clerkName      VARCHAR(50) COLLATE NOCASE,
  sfID           VARCHAR(50) COLLATE NOCASE,
  sex            VARCHAR(2) COLLATE NOCASE,
  tel            VARCHAR(50) COLLATE NOCASE,
  yhmc           VARCHAR(150) COLLATE NOCASE,
  yhkh           VARCHAR(50) COLLATE NOCASE,
  jssd           VARCHAR(50) COLLATE NOCASE,
  Price          DECIMAL(18,2),
  Total          DECIMAL(18,2),
  je11           DECIMAL(18,2),
  jbf            DECIMAL(18,2),
  jj             DECIMAL(18,2),
  kk             DECIMAL(18,2),
  bxf            DECIMAL(18,2),
  sj             DECIMAL(18,2),
  TotalMoney     DECIMAL(18,2),
  RealyPay       DECIMAL(18,2),
  iskq           VARCHAR(10) COLLATE NOCASE,
  isjy           VARCHAR(10) COLLATE NOCASE,
  iszh           VARCHAR(10) COLLATE NOCASE,
  smemo1         VARCHAR(250) COLLATE NOCASE,
  smemo          VARCHAR(250) COLLATE NOCASE,
  OperaterID     VARCHAR(50) COLLATE NOCASE,
  UpdateTime     DATETIME,
  PRIMARY KEY (PKID)
);
CREATE INDEX IF NOT EXISTS gz0011_sheet ON gz0011 (MachID, xh);

-- The punch list with the person's staff data; columns the staff table does not keep read NULL.
CREATE VIEW IF NOT EXISTS View_hr009KQ AS
SELECT h.AID AS AID, h.ComID AS ComID, h.ClerkID AS ClerkID, h.ClerkName AS ClerkName,
       b.sex AS 性别, b.DeptID AS DeptID, b.deptName AS DeptName, b.yxqks AS 到岗时间, b.yxqjs AS 离职时间,
       b.DutyID AS DutyID, NULL AS 岗位证书号, ifnull(b.SFID, h.sfid) AS 身份证号, NULL AS 社保编号,
       NULL AS 社保缴费基数, b.xl AS 学历, NULL AS 专业, b.zc AS 职称, b.DutyName AS 职务, NULL AS 工作经历,
       b.类别 AS 类别, b.CGComID AS CGComID, ifnull(nullif(h.ProjGroupID, ''), b.DeptID) AS ProjGroupID,
       c.CGComName AS 劳务单位, ifnull(b.ProjGroupName, b.deptName) AS 班组名称, b.tel AS 联系电话,
       NULL AS 技术等级, NULL AS 技术等级证书号, ifnull(h.zylbname, b.zylbname) AS 工种, NULL AS 工种操作证号,
       b.addr AS 户口所在地, b.isht AS 是否签订合同, h.projid AS ProjID, NULL AS 人员分类, NULL AS 项目协作关系,
       NULL AS 工资, b.sMemo AS 备注, h.isdelete AS isDelete, h.IsAudi AS IsAudi, h.OperaterID AS OperaterID,
       h.UpdateTime AS UpdateTime, h.AssessorID AS AssessorID, h.AuditingTime AS AuditingTime,
       h.jsdate AS jsdate, b.EasyID AS EasyID, p.ProjName AS ProjName, b.tel AS Tel, h.sfid AS SFID,
       h.machid AS Machid, b.RecNO AS RecNO, h.jstype AS jstype, h.addr AS addr,
       b.照片 AS 照片, h.Image AS Image
FROM hr009 h
LEFT JOIN base006 b ON b.MachID = (SELECT s.MachID FROM base006 s
                                   WHERE s.ClerkID = h.ClerkID AND s.ComID = h.ComID
                                   ORDER BY ifnull(s.IsDelete, 0), s.AID LIMIT 1)
LEFT JOIN base004 c ON c.CGComID = b.CGComID
LEFT JOIN base002 p ON p.ProjID = h.projid
WHERE ifnull(h.isdelete, 0) = 0;
