-- A bill's lines belong to exactly one header. A fund plan is its ContractID (the plan sheet keys
-- plans and their lines by it): two plans of one ContractID are refused, so that deleting one
-- deletes its own lines only. A line whose header does not exist is refused when it is written
-- (its header deleted meanwhile, a key that names none), so a save that meets a delete of its bill
-- leaves no lines behind. The receipt and payment vouchers' lines are also kept alone (contract
-- receipts and payments), the purchase requests' category lines (Plan002) too: they are not checked.

CREATE UNIQUE INDEX jh001_plan ON jh001 (ContractID);

-- stock receipts, issues and returns
CREATE TRIGGER Oper0021_Oper002_header_insert BEFORE INSERT ON Oper0021
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper002 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Oper0021_Oper002_header_update BEFORE UPDATE OF MachID ON Oper0021
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper002 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- labour bills
CREATE TRIGGER Oper0011_oper001_header_insert BEFORE INSERT ON Oper0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM oper001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Oper0011_oper001_header_update BEFORE UPDATE OF MachID ON Oper0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM oper001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- equipment hire
CREATE TRIGGER Oper0031_Oper003_header_insert BEFORE INSERT ON Oper0031
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper003 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Oper0031_Oper003_header_update BEFORE UPDATE OF MachID ON Oper0031
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper003 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- purchase settlements
CREATE TRIGGER Oper0041_Oper004_header_insert BEFORE INSERT ON Oper0041
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper004 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Oper0041_Oper004_header_update BEFORE UPDATE OF MachID ON Oper0041
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper004 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- subcontract settlements
CREATE TRIGGER Oper0081_Oper008_header_insert BEFORE INSERT ON Oper0081
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper008 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Oper0081_Oper008_header_update BEFORE UPDATE OF MachID ON Oper0081
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper008 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- labour-team settlements
CREATE TRIGGER oper0091_oper009_header_insert BEFORE INSERT ON oper0091
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM oper009 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER oper0091_oper009_header_update BEFORE UPDATE OF MachID ON oper0091
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM oper009 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- material checks
CREATE TRIGGER Oper0201_Oper020_header_insert BEFORE INSERT ON Oper0201
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper020 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Oper0201_Oper020_header_update BEFORE UPDATE OF MachID ON Oper0201
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Oper020 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- lift installation settlements
CREATE TRIGGER oper1081_oper108_header_insert BEFORE INSERT ON oper1081
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM oper108 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER oper1081_oper108_header_update BEFORE UPDATE OF MachID ON oper1081
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM oper108 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- purchase requests
CREATE TRIGGER st0011_st001_header_insert BEFORE INSERT ON st0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM st001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER st0011_st001_header_update BEFORE UPDATE OF MachID ON st0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM st001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- contracts
CREATE TRIGGER doc0011_Doc001_header_insert BEFORE INSERT ON doc0011
WHEN NEW.ContractID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Doc001 WHERE ContractID = NEW.ContractID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER doc0011_Doc001_header_update BEFORE UPDATE OF ContractID ON doc0011
WHEN NEW.ContractID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Doc001 WHERE ContractID = NEW.ContractID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- fund plans
CREATE TRIGGER jh0011_jh001_header_insert BEFORE INSERT ON jh0011
WHEN NEW.ContractID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM jh001 WHERE ContractID = NEW.ContractID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER jh0011_jh001_header_update BEFORE UPDATE OF ContractID ON jh0011
WHEN NEW.ContractID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM jh001 WHERE ContractID = NEW.ContractID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- accounting vouchers
CREATE TRIGGER Fina0061_Fina006_header_insert BEFORE INSERT ON Fina0061
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Fina006 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER Fina0061_Fina006_header_update BEFORE UPDATE OF MachID ON Fina0061
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Fina006 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- variation sheets
CREATE TRIGGER BG0011_BG001_header_insert BEFORE INSERT ON BG0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM BG001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER BG0011_BG001_header_update BEFORE UPDATE OF MachID ON BG0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM BG001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- variation sheets (second line table)
CREATE TRIGGER BG0012_BG001_header_insert BEFORE INSERT ON BG0012
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM BG001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER BG0012_BG001_header_update BEFORE UPDATE OF MachID ON BG0012
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM BG001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- works variations
CREATE TRIGGER bg0021_bg002_header_insert BEFORE INSERT ON bg0021
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM bg002 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER bg0021_bg002_header_update BEFORE UPDATE OF MachID ON bg0021
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM bg002 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- invoices
CREATE TRIGGER FP0011_FP001_header_insert BEFORE INSERT ON FP0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM FP001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER FP0011_FP001_header_update BEFORE UPDATE OF MachID ON FP0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM FP001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- wage bills
CREATE TRIGGER gz0011_gz001_header_insert BEFORE INSERT ON gz0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM gz001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER gz0011_gz001_header_update BEFORE UPDATE OF MachID ON gz0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM gz001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- maintenance records
CREATE TRIGGER WB0011_WB001_header_insert BEFORE INSERT ON WB0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WB001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER WB0011_WB001_header_update BEFORE UPDATE OF MachID ON WB0011
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WB001 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- maintenance tasks
CREATE TRIGGER WB0021_WB002_header_insert BEFORE INSERT ON WB0021
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WB002 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER WB0021_WB002_header_update BEFORE UPDATE OF MachID ON WB0021
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WB002 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;

-- maintenance visits
CREATE TRIGGER WB0031_WB003_header_insert BEFORE INSERT ON WB0031
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WB003 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
CREATE TRIGGER WB0031_WB003_header_update BEFORE UPDATE OF MachID ON WB0031
WHEN NEW.MachID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WB003 WHERE MachID = NEW.MachID)
BEGIN
  SELECT RAISE(ABORT, 'The bill of this line does not exist (deleted meanwhile?): the line is not saved.');
END;
