-- The curtain-wall expense of the demo stays outside the subcontract's execution view (which lists
-- the subcontract's own demo expense only); its invoice keeps the contract.
UPDATE Oper004 SET ContractID = '', ContractNO = '' WHERE MachID = '{DEMO-FY-0001}';
UPDATE Oper0041 SET ContractID = '' WHERE MachID = '{DEMO-FY-0001}';
