-- An audited bill stays as it was audited: a client other than an administrator neither deletes an
-- audited header or line nor changes what it says, whichever way the write comes (a change packet,
-- a statement). Re-auditing it (its audit flag back to 0) is a change it may make; once re-audited
-- the bill is open again. The server's own procedures (period carry-overs, a project's deletion) and
-- the administrators are not held back (vt_guard_admin, server/src/guard.cpp).
--
-- A line is held by its bill's audit as well as by its own flag: lines saved before their bill was
-- audited keep a flag of 0.
--
-- Free on an audited row: the audit columns themselves (the approved amount of a fund plan line
-- among them), the lock and delete marks, the team name and leader the teams window keeps in step,
-- the modification time and the row number an insert trigger gives.

-- stock receipts, issues, transfers and returns
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper002_delete BEFORE DELETE ON Oper002
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper002_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName, CostID,
  ContractNO, ContractID, SubProjID, SubProjName, ProjGroupID, StoreRoomID, StoreRoomName, OperaterID, AssessorID,
  TotalMoney, sMemo
ON Oper002 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0021_delete BEFORE DELETE ON Oper0021
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Oper002 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0021_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, SubProjID, MaterialID, sName, TheType, TheUnit, Price,
  NTPrice, tax, Total, TotalMoney, SycTotal, JSType, PlanID, wxje, BeginTime, EndTime, LossTotal, TotalTime,
  OperaterID, ResID, sID, zlbzs, sMemo, FromPKID
ON Oper0021 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Oper002 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- labour bills
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper001_delete BEFORE DELETE ON oper001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, CGComID, ProjGroupID, OperType, BillNO, CGComName, ContractNO, JSYear, JSMonth, JSDate,
  ProjName, JSType, CostID, ContractID, sMemo, ProjMgr, SourceID, OperaterID, AssessorID
ON oper001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0011_delete BEFORE DELETE ON Oper0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM oper001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0011_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, OperType, MaterialID, sName, TheUnit, Price, Total, TotalMoney, SubProjID, TheType,
  sjl, zjl, kzl, DisCount, JSType, yjje, kkje, havepay, TaxMoney, RealyPay, sMemo, OperaterID
ON Oper0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM oper001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- equipment hire
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper003_delete BEFORE DELETE ON Oper003
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper003_update BEFORE UPDATE OF
  MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate, SubProjID,
  SubProjName, JSType, CostID, ContractID, TotalMoney, sMemo, OperaterID, AssessorID
ON Oper003 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0031_delete BEFORE DELETE ON Oper0031
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Oper003 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0031_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, FacilityID, sName, TheType, TheUnit, Price, Total, TotalMoney, BeginTime, EndTime,
  OperType, SubProjID, CGComID, JSType, SycTotal, TotalTime, sMemo, OperaterID
ON Oper0031 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Oper003 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- purchase settlements and other expenses
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper004_delete BEFORE DELETE ON Oper004
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper004_update BEFORE UPDATE OF
  MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate, TotalMoney,
  OperaterID, TheType, JSTYPE, JSDay, ContractID, IsHZ, AssessorID, ProjMgr, FinaMgr, SubProjID, UseAddr, sMemo
ON Oper004 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0041_delete BEFORE DELETE ON Oper0041
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Oper004 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0041_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, CostID, sName, TotalMoney, OperType, Total, Price, Notes, Quote, taxje, tax, NTPrice,
  sMemo, HavePay, JSType, ContractID, SycTotal
ON Oper0041 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Oper004 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- subcontract settlements
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper008_delete BEFORE DELETE ON Oper008
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper008_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjMgr, JSYear, JSMonth, JSDate, JSType,
  OperType, CostID, ContractNO, ContractID, sMemo, HavePay, OperaterID, AssessorID
ON Oper008 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0081_delete BEFORE DELETE ON Oper0081
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Oper008 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0081_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, OperType, SubProjID, sName, TheType, TheUnit, Price, Total, TotalMoney, TaxMoney, sjl,
  zjl, kzl, DisCount, JSType, yjje, kkje, havepay, RealyPay, sMemo, OperaterID
ON Oper0081 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Oper008 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- material counts
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper020_delete BEFORE DELETE ON Oper020
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper020_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, CGComID, CGComName, JSDate, sMemo, OperaterID, AssessorID
ON Oper020 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0201_delete BEFORE DELETE ON Oper0201
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Oper020 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Oper0201_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, xh, MaterialID, sName, ResID, TheType, TheUnit, Total, zlbzs, PlanID, sMemo, OperaterID
ON Oper0201 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Oper020 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- lift settlements
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper108_delete BEFORE DELETE ON oper108
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper108_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, OperType, CostID, ContractID, ContractNO, ContractName, CGComID, CGComName,
  ProjGroupID, JSType, JSYear, JSMonth, JSDate, TotalMoney, RealyPay, sMemo, AssessorID, OperaterID
ON oper108 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper1081_delete BEFORE DELETE ON oper1081
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM oper108 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper1081_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, SubProjID, SName, JSType, TheUnit, price, Total,
  TotalMoney, RealyPay, sMemo, OperaterID
ON oper1081 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM oper108 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- labour-team settlements
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper009_delete BEFORE DELETE ON oper009
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper009_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjMgr, JSYear, JSMonth, JSDate, JSType,
  OperType, CostID, ContractNO, ContractID, sMemo, SourceID, OperaterID, AssessorID
ON oper009 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper0091_delete BEFORE DELETE ON oper0091
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM oper009 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_oper0091_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, OperType, SubProjID, MaterialID, sName, TheType, TheUnit, Price, Total, TotalMoney,
  TaxMoney, sjl, zjl, kzl, DisCount, JSType, yjje, kkje, havepay, RealyPay, sMemo, OperaterID
ON oper0091 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM oper009 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- purchase requests
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_st001_delete BEFORE DELETE ON st001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_st001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, ProjName, JSYear, JSMonth, JSDate, BillNO, OperaterID, sMemo, AssessorID, ProjMgr, SubProjID,
  UseAddr, RequestMan, cllb
ON st001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_st0011_delete BEFORE DELETE ON st0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM st001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_st0011_update BEFORE UPDATE OF
  MachID, ComID, ProjID, MaterialID, ResID, sName, TheType, TheUnit, zldj, price, Total, TotalMoney, kzl, UseAddr,
  sMemo, OperaterID
ON st0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM st001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- contracts
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Doc001_delete BEFORE DELETE ON Doc001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Doc001_update BEFORE UPDATE OF
  ContractID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, CGComID, CGComName, SignDate,
  TotalMoney, MachID, OperaterID, principal, ProjType, WBUserID, ProjMgr, AssessorID, IsComplete, ReportNo,
  FinishDate, FinishDateEx, sanctifier, SMemo, VerNo, Stamper, StamperDate, IsAllPay, OtherDept, EleFile, IsNoExec,
  NoExecReason, NoPayReason, AlterTime, sAddr, PayDescription, ParentID, FirstPay, IsValid, IsEpiboly, PayEpiboly,
  IsCheck, CheckUserID, CheckTime, Ispigeonhole, ContractMode, JLDW, SJDW, SGDW, JSDW
ON Doc001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_doc0011_delete BEFORE DELETE ON doc0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Doc001 h WHERE h.ContractID = old.ContractID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_doc0011_update BEFORE UPDATE OF
  ContractID, ComID, ProjID, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney, OtherExp, kzl, kzj,
  SubProjID, SubProjName, CGComID, CGComName, SMemo, OperaterID
ON doc0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Doc001 h WHERE h.ContractID = old.ContractID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- fund plans
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_jh001_delete BEFORE DELETE ON jh001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_jh001_update BEFORE UPDATE OF
  ContractID, MachID, ContractNO, ContractName, ContractType, ComID, ProjID, ProjName, SignDate, TotalMoney,
  principal, SMemo, OperaterID, CostID, JStype, zllb, fileext, filename, jsdate, jsyear, jsmonth, billno, sName, xh,
  ReportNo, qcje, qmje
ON jh001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_jh0011_delete BEFORE DELETE ON jh0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM jh001 h WHERE h.ContractID = old.ContractID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_jh0011_update BEFORE UPDATE OF
  ContractID, ComID, ProjID, pxno, CGComID, CGComName, sName, zjxz, SMemo, htje, ljjzje, ljqkje, sjfkbl, qkje, jhzfje,
  ljzfje, zfdate, OperaterID
ON jh0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM jh001 h WHERE h.ContractID = old.ContractID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- contract receipts and payments
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina001_delete BEFORE DELETE ON Fina001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, BillNO, CredenceNO, CredenceType, JSTYPE, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName,
  ContractID, ContractNO, OperType, OperaterID, AssessorID, IsCheck, CheckUserID, CheckTime, Pursebearer, Cashier,
  sanctifier, FPBillNO, BankID, BankName, CountNO, OperMachID, sMemo, IsHZ
ON Fina001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina0011_delete BEFORE DELETE ON Fina0011
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina0011_update BEFORE UPDATE OF
  MachID, PKID, JSYear, JSMonth, JSDay, JSDate, CredenceType, CredenceNO, CGComID, CGComName, Quote, Price, Total,
  PlanPay, PlanReceipt, ReceiptMoney, PayMoney, Direction, Notes, ComID, ContractID, ContractNO, TheType, JSType,
  OperMachID, ProjID, ProjName, CostID, CostName, TotalMoney, HavePay, Pursebearer, Cashier, sanctifier, BillNO,
  OperType, AssessorID, OperaterID
ON Fina0011 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- accounting vouchers
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina006_delete BEFORE DELETE ON Fina006
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina006_update BEFORE UPDATE OF
  MachID, ComID, ProjID, JSTYPE, JSYear, CGComID, CGComName, JSMonth, JSDate, BillNO, ContractNO, OperaterID, sMemo,
  AssessorID, OperType, CredenceNO, CredenceType, JSDay, OperMachID, ContractID, IsCheck, CheckUserID, CheckTime,
  Pursebearer, Cashier, sanctifier, FPBillNO, BankID, BankName, CountNO, IsHZ
ON Fina006 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina0061_delete BEFORE DELETE ON Fina0061
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM Fina006 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_Fina0061_update BEFORE UPDATE OF
  PKID, MachID, CostID, CostName, Quote, Price, Total, ReceiptMoney, PayMoney, Direction, Notes, ComID, ContractID,
  ContractNO, JSType, ProjID, OperType
ON Fina0061 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM Fina006 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- variation sheets
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_BG001_delete BEFORE DELETE ON BG001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_BG001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, CGComID, CGComName, ProjMgr, JSDate, BillNO, CostID, ContractNO,
  OperType, TotalMoney, OperaterID, GProjID, sMemo, IsRun, SubProjID, SubProjName, JDID, UseAddr, AssessorID
ON BG001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_BG0011_delete BEFORE DELETE ON BG0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM BG001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_BG0011_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, SubProjID, SubProjName, TheUnit, gcl, Price, TotalMoney, OperType, SName, MaterialID,
  OldMachID, TheType, Total, SycTotal, TencDate, rgdj, cldj, declj, jxdj, kzl, ljwcl, OperaterID
ON BG0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM BG001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_BG0012_delete BEFORE DELETE ON BG0012
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM BG001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_BG0012_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, SubProjID, SubProjName, TheUnit, gcl, Price, TotalMoney, OperType, SName, MaterialID,
  OldMachID, TheType, Total, SycTotal, TencDate, rgdj, cldj, declj, jxdj, kzl, ljwcl, OperaterID
ON BG0012 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM BG001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- works variations
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_bg002_delete BEFORE DELETE ON bg002
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_bg002_update BEFORE UPDATE OF
  MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, CGComID, CGComName, ProjMgr, JSDate, BillNO, CostID, ContractNO,
  OperType, TotalMoney, OperaterID, GProjID, sMemo, IsRun, SubProjID, SubProjName, JDID, UseAddr, AssessorID
ON bg002 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_bg0021_delete BEFORE DELETE ON bg0021
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM bg002 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_bg0021_update BEFORE UPDATE OF
  ID, MachID, ComID, ProjID, SubProjID, SubProjName, TheUnit, gcl, Price, TotalMoney, PKID, OperType, SName,
  MaterialID, OldMachID, TheType, Total, SycTotal, TencDate, rgdj, cldj, declj, jxdj, kzl, ljwcl, OperaterID
ON bg0021 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM bg002 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- wage bills
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_gz001_delete BEFORE DELETE ON gz001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_gz001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, ProjGroupID, CGComID, CGComName, SubProjID, JSYear, JSMonth, JSDate, CostID, JSType,
  OperType, BillNO, sMemo, TotalMoney, OperaterID, AssessorID
ON gz001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
-- a wage line has no audit flag of its own: its bill's holds it
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_gz0011_delete BEFORE DELETE ON gz0011
WHEN EXISTS (SELECT 1 FROM gz001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_gz0011_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, opertype, xh, clerkID, clerkName, sfID, sex, tel, yhmc, yhkh, jssd, Price, Total, je11,
  jbf, jj, kk, bxf, sj, TotalMoney, RealyPay, iskq, isjy, iszh, smemo1, smemo, OperaterID
ON gz0011 WHEN EXISTS (SELECT 1 FROM gz001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- invoices
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_FP001_delete BEFORE DELETE ON FP001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_FP001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, OperType, TheType, JSTYPE, BillNO, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName,
  ContractID, ContractNO, TotalMoney, IsHZ, OperaterID, AssessorID, ProjMgr, FinaMgr, SubProjID, UseAddr, FPNO, sMemo
ON FP001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_FP0011_delete BEFORE DELETE ON FP0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM FP001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_FP0011_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, CostID, sName, Quote, Total, Price, taxje, tax, NTPrice, TotalMoney, sMemo, HavePay,
  JSType, OperType, ContractID, SycTotal, Notes
ON FP0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM FP001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- cheques
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_ZP001_delete BEFORE DELETE ON ZP001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_ZP001_update BEFORE UPDATE OF
  MachID, ComID, ProjID, OperType, TheType, JSTYPE, BillNO, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName,
  ContractID, ContractNO, TotalMoney, IsHZ, OperaterID, AssessorID, ProjMgr, FinaMgr, SubProjID, UseAddr, BankName,
  BankID, ZPNO, sMemo
ON ZP001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_ZP0011_delete BEFORE DELETE ON ZP0011
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_ZP0011_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, CostID, sName, Quote, Total, Price, taxje, tax, NTPrice, TotalMoney, sMemo, HavePay,
  JSType, OperType, ContractID, SycTotal, Notes
ON ZP0011 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- maintenance records
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB001_delete BEFORE DELETE ON WB001
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB001_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, ProjGroupID,
  JSDate, JSYear, JSMonth, ZYDate, WBUserID, WBUserName, sMemo, AssessorID, OperaterID
ON WB001 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB0011_delete BEFORE DELETE ON WB0011
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM WB001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB0011_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney,
  WBContent, SMemo, OperaterID
ON WB0011 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM WB001 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- maintenance tasks
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB002_delete BEFORE DELETE ON WB002
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB002_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, ProjGroupID,
  JSDate, JSYear, JSMonth, ZYDate, WBUserID, WBUserName, sMemo, AssessorID, OperaterID
ON WB002 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB0021_delete BEFORE DELETE ON WB0021
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM WB002 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB0021_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney,
  WBContent, SMemo, OperaterID
ON WB0021 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM WB002 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;

-- maintenance visits
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB003_delete BEFORE DELETE ON WB003
WHEN ifnull(old.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB003_update BEFORE UPDATE OF
  MachID, BillNO, ComID, ProjID, OperType, ContractID, ContractNO, ContractName, CGComID, CGComName, ProjGroupID,
  JSDate, JSYear, JSMonth, ZYDate, WBUserID, WBUserName, sMemo, AssessorID, OperaterID
ON WB003 WHEN ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0 AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB0031_delete BEFORE DELETE ON WB0031
WHEN (ifnull(old.IsAudi, 0) <> 0 OR EXISTS (SELECT 1 FROM WB003 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许删除!');
END;
CREATE TRIGGER IF NOT EXISTS SvrGuard_audited_WB0031_update BEFORE UPDATE OF
  PKID, MachID, ComID, ProjID, ContractID, OperType, pxno, sID, sName, TheType, TheUnit, Price, Total, TotalMoney,
  WBContent, SMemo, OperaterID
ON WB0031 WHEN ((ifnull(old.IsAudi, 0) <> 0 AND ifnull(new.IsAudi, 0) <> 0) OR
  EXISTS (SELECT 1 FROM WB003 h WHERE h.MachID = old.MachID AND ifnull(h.IsAudi, 0) <> 0)) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, '错误：数据已经审核,不允许修改!');
END;
