-- A bill is deleted whole: its lines go with its header, in the statement that deletes the header,
-- whichever way the delete comes (a change packet, a statement). When the lines cannot be deleted the
-- statement fails and the header stays too. The lines point at their header by MachID (contracts and
-- fund plans by ContractID); the sample bill does the same in 030_ancestors.sql.

-- stock receipts, issues and returns
CREATE TRIGGER IF NOT EXISTS Oper002_Oper0021_lines AFTER DELETE ON Oper002 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Oper0021 WHERE MachID = old.MachID;
END;
-- labour bills
CREATE TRIGGER IF NOT EXISTS oper001_Oper0011_lines AFTER DELETE ON oper001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Oper0011 WHERE MachID = old.MachID;
END;
-- equipment hire
CREATE TRIGGER IF NOT EXISTS Oper003_Oper0031_lines AFTER DELETE ON Oper003 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Oper0031 WHERE MachID = old.MachID;
END;
-- purchase settlements
CREATE TRIGGER IF NOT EXISTS Oper004_Oper0041_lines AFTER DELETE ON Oper004 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Oper0041 WHERE MachID = old.MachID;
END;
-- subcontract settlements
CREATE TRIGGER IF NOT EXISTS Oper008_Oper0081_lines AFTER DELETE ON Oper008 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Oper0081 WHERE MachID = old.MachID;
END;
-- labour-team settlements
CREATE TRIGGER IF NOT EXISTS oper009_oper0091_lines AFTER DELETE ON oper009 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM oper0091 WHERE MachID = old.MachID;
END;
-- material checks
CREATE TRIGGER IF NOT EXISTS Oper020_Oper0201_lines AFTER DELETE ON Oper020 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Oper0201 WHERE MachID = old.MachID;
END;
-- lift installation settlements
CREATE TRIGGER IF NOT EXISTS oper108_oper1081_lines AFTER DELETE ON oper108 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM oper1081 WHERE MachID = old.MachID;
END;
-- purchase requests
CREATE TRIGGER IF NOT EXISTS st001_st0011_lines AFTER DELETE ON st001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM st0011 WHERE MachID = old.MachID;
END;
-- purchase requests by material category
CREATE TRIGGER IF NOT EXISTS st001_Plan002_lines AFTER DELETE ON st001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Plan002 WHERE MachID = old.MachID;
END;
-- contracts
CREATE TRIGGER IF NOT EXISTS Doc001_doc0011_lines AFTER DELETE ON Doc001 WHEN old.ContractID IS NOT NULL
BEGIN
  DELETE FROM doc0011 WHERE ContractID = old.ContractID;
END;
-- fund plans
CREATE TRIGGER IF NOT EXISTS jh001_jh0011_lines AFTER DELETE ON jh001 WHEN old.ContractID IS NOT NULL
BEGIN
  DELETE FROM jh0011 WHERE ContractID = old.ContractID;
END;
-- receipt and payment vouchers
CREATE TRIGGER IF NOT EXISTS Fina001_Fina0011_lines AFTER DELETE ON Fina001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Fina0011 WHERE MachID = old.MachID;
END;
-- expenses
CREATE TRIGGER IF NOT EXISTS Fina006_Fina0061_lines AFTER DELETE ON Fina006 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM Fina0061 WHERE MachID = old.MachID;
END;
-- variation sheets
CREATE TRIGGER IF NOT EXISTS BG001_BG0011_lines AFTER DELETE ON BG001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM BG0011 WHERE MachID = old.MachID;
END;
-- variation sheets (second line table)
CREATE TRIGGER IF NOT EXISTS BG001_BG0012_lines AFTER DELETE ON BG001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM BG0012 WHERE MachID = old.MachID;
END;
-- works variations
CREATE TRIGGER IF NOT EXISTS bg002_bg0021_lines AFTER DELETE ON bg002 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM bg0021 WHERE MachID = old.MachID;
END;
-- invoices
CREATE TRIGGER IF NOT EXISTS FP001_FP0011_lines AFTER DELETE ON FP001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM FP0011 WHERE MachID = old.MachID;
END;
-- wage bills
CREATE TRIGGER IF NOT EXISTS gz001_gz0011_lines AFTER DELETE ON gz001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM gz0011 WHERE MachID = old.MachID;
END;
-- maintenance records
CREATE TRIGGER IF NOT EXISTS WB001_WB0011_lines AFTER DELETE ON WB001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM WB0011 WHERE MachID = old.MachID;
END;
-- maintenance tasks
CREATE TRIGGER IF NOT EXISTS WB002_WB0021_lines AFTER DELETE ON WB002 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM WB0021 WHERE MachID = old.MachID;
END;
-- maintenance visits
CREATE TRIGGER IF NOT EXISTS WB003_WB0031_lines AFTER DELETE ON WB003 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM WB0031 WHERE MachID = old.MachID;
END;
