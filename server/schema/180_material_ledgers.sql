-- The bill lists of the materials module: one row per material bill (VIEW_Oper002List) and per
-- equipment bill (VIEW_Oper003List) with the project's name and the totals of the bill's lines.
CREATE VIEW VIEW_Oper002List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType AS JSTYPE, p.ProjName, a.JSYear, a.JSMonth, a.CGComID, a.CGComName,
       a.isLock, a.JSDate, a.BillNO, a.isDelete, a.IsAudi, a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0021 b WHERE b.MachID = a.MachID AND b.OperType = a.OperType) AS zje,
       (SELECT round(ifnull(sum(ifnull(b.TotalMoney, 0) + ifnull(b.tax, 0)), 0), 2) FROM Oper0021 b
         WHERE b.MachID = a.MachID AND b.OperType = a.OperType) AS taxzje,
       0 AS HavePay, a.OperaterID, a.UpdateTime, a.AssessorID, a.AuditingTime, a.OperType,
       (SELECT round(ifnull(sum(b.SycTotal), 0), 5) FROM Oper0021 b WHERE b.MachID = a.MachID AND b.OperType = a.OperType) AS SycTotal,
       a.SubProjID, a.SubProjName AS UseAddr, a.GroupMgr AS ProjMgr, a.OperaterID AS MaterialMgr, a.StoreRoomID, a.StoreRoomName,
       a.itype, a.ProjGroupName, a.GroupMgr
  FROM Oper002 a LEFT JOIN base002 p ON p.ProjID = a.ProjID;

CREATE VIEW VIEW_Oper003List AS
SELECT a.AID, a.MachID, a.ComID, a.ProjID, a.JSType AS JSTYPE, p.ProjName, a.JSYear, a.JSMonth, a.CGComID, a.CGComName,
       a.isLock, a.JSDate, a.BillNO, a.isDelete, a.IsAudi, a.CostID, a.ContractNO,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0031 b WHERE b.MachID = a.MachID) AS zje,
       (SELECT round(ifnull(sum(b.TotalMoney), 0), 2) FROM Oper0031 b WHERE b.MachID = a.MachID) AS taxzje,
       0 AS HavePay, a.OperaterID, a.UpdateTime, a.AssessorID, a.AuditingTime, a.OperType, '' AS ProjMgr
  FROM Oper003 a LEFT JOIN base002 p ON p.ProjID = a.ProjID;
