-- Ancestor windows: what the bill windows keep on a bill besides the sample bill's own columns
-- (audit level, stamp, accounting month, assessor), the lines that go with a deleted bill, and the
-- approval notices that SendMsgTip leaves for the message reminder.

ALTER TABLE SampleBill ADD COLUMN AudiFlag INTEGER DEFAULT 0;      -- highest audit level reached
ALTER TABLE SampleBill ADD COLUMN Machid VARCHAR(100) COLLATE NOCASE;
ALTER TABLE SampleBill ADD COLUMN JSYear INTEGER;                  -- accounting year and month
ALTER TABLE SampleBill ADD COLUMN JSMonth INTEGER;
ALTER TABLE SampleBill ADD COLUMN AssessorID VARCHAR(100) COLLATE NOCASE;
ALTER TABLE SampleBill ADD COLUMN AuditingTime DATETIME;

-- A bill is deleted whole: its lines go with it.
CREATE TRIGGER SampleBill_lines AFTER DELETE ON SampleBill
BEGIN
  DELETE FROM SampleBillDetail WHERE MasterID = old.PKID;
END;

-- Approval notices: one row per bill of a window, replaced by the bill's next notice.
CREATE TABLE SysAuditNotice (
  AID INTEGER PRIMARY KEY AUTOINCREMENT,
  ComID VARCHAR(20) COLLATE NOCASE,
  ProjID VARCHAR(30) COLLATE NOCASE,
  ObjectName VARCHAR(100) COLLATE NOCASE,   -- caption of the window that saved the bill
  BillKey VARCHAR(100) COLLATE NOCASE,      -- the bill's key
  BillNO VARCHAR(100) COLLATE NOCASE,
  StatusText VARCHAR(400) COLLATE NOCASE,   -- the multi-step audit progress, or empty
  IsAudi BIT DEFAULT 0,                     -- the bill is audited (the call's 11) or not (10)
  SendTime DATETIME
);
CREATE INDEX SysAuditNotice_bill ON SysAuditNotice (ComID, ObjectName, BillKey);
