-- The materials clerk's job: the material windows and bills under the names the menus show, granted to the
-- group "材料人员" (003), whose member zhangsan ("材料员") thereby works on stock bills, requirement plans, hire
-- of turnover materials, the stock reports and the resource catalogue. The submenus that hold them are granted
-- too (a submenu without a right greys all of its entries).
INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('P0103A01', '', '需用计划', 'P0103', 1, '', 0, 0, '需用计划', 0),
  ('P0103A02', '', '材料计划', 'P0103', 1, '', 0, 0, '材料计划', 0),
  ('P0103A03', '', '其它入库', 'P0103', 1, '', 0, 0, '其它入库', 0),
  ('P0101A01', '', '基础信息', 'P0101', 1, '', 0, 0, '基础信息', 0),
  ('P0103101', '', '材料出库', 'P0103', 1, '', 0, 0, '材料出库', 0),
  ('P0103102', '', '材料入库', 'P0103', 1, '', 0, 0, '材料入库', 0),
  ('P0103103', '', '周材租赁', 'P0103', 1, '', 0, 0, '周材租赁', 0),
  ('P0103104', '', '周材还租', 'P0103', 1, '', 0, 0, '周材还租', 0),
  ('P0103105', '', '材料收发台帐', 'P0103', 1, '', 0, 0, '材料收发台帐', 0),
  ('P0103106', '', '收发存月报', 'P0103', 1, '', 0, 0, '收发存月报', 0),
  ('P0103107', '', '直进直出', 'P0103', 1, '', 0, 0, '直进直出', 0),
  ('P0103108', '', '周材月结统计', 'P0103', 1, '', 0, 0, '周材月结统计', 0),
  ('P0103109', '', '材料调拨', 'P0103', 1, '', 0, 0, '材料调拨', 0),
  ('P0103110', '', '周材月结', 'P0103', 1, '', 0, 0, '周材月结', 0),
  ('P0103111', '', '周材摊销', 'P0103', 1, '', 0, 0, '周材摊销', 0),
  ('P0103112', '', '零星采购', 'P0103', 1, '', 0, 0, '零星采购', 0),
  ('P0103113', '', '材料验收', 'P0103', 1, '', 0, 0, '材料验收', 0),
  ('P0103114', '', '材料盘点', 'P0103', 1, '', 0, 0, '材料盘点', 0),
  ('P0103115', '', '收发单据列表', 'P0103', 1, '', 0, 0, '收发单据列表', 0),
  ('P0103116', '', '材料耗用月报', 'P0103', 1, '', 0, 0, '材料耗用月报', 0),
  ('P0103117', '', '收发存月报2', 'P0103', 1, '', 0, 0, '收发存月报2', 0),
  ('P0103118', '', '材料验收结算', 'P0103', 1, '', 0, 0, '材料验收结算', 0),
  ('P0103119', '', '材料计划明细', 'P0103', 1, '', 0, 0, '材料计划明细', 0),
  ('P0103120', '', '材料需用计划', 'P0103', 1, '', 0, 0, '材料需用计划', 0),
  ('P0103121', '', '需用计划列表', 'P0103', 1, '', 0, 0, '需用计划列表', 0),
  ('P0103122', '', '甲供材料计划', 'P0103', 1, '', 0, 0, '甲供材料计划', 0),
  ('P0103123', '', '合同材料计划', 'P0103', 1, '', 0, 0, '合同材料计划', 0),
  ('P0103124', '', '非合同材料计划', 'P0103', 1, '', 0, 0, '非合同材料计划', 0),
  ('P0103125', '', '非合同辅材计划', 'P0103', 1, '', 0, 0, '非合同辅材计划', 0),
  ('P0103126', '', '人材机资源', 'P0103', 1, '', 0, 0, '人材机资源', 0),
  ('P0103127', '', '库房信息', 'P0103', 1, '', 0, 0, '库房信息', 0);

-- See, add, delete, edit, query, export and print; auditing stays with the project's managers.
INSERT INTO sys003 (comID, roleID, ObjectID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT '01', '003', objectid, '1', '1', '1', '1', '1', '0', '0', '0', '1', '1', '' FROM Sys005
WHERE objectid LIKE 'P0103A%' OR objectid LIKE 'P0101A%' OR objectid = 'P0103' OR (objectid LIKE 'P0103___' AND objectid >= 'P0103101');
INSERT INTO sys004 (ComID, UserID, ObjectID, RoleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother)
SELECT comID, '5A48414E4753414E', ObjectID, roleID, cansee, canadd, candel, canedit, canquery, cancopy, canaudit, canreaudit, canexport, canprint, sother
FROM sys003 WHERE comID = '01' AND roleID = '003' AND ObjectID NOT IN ('P0103001', 'P0103002');
