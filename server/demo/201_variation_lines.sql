-- The variation headers of the cost reports' page test (BG-P...) get a description and one line
-- each, so that every demo bill opens with its content: a change of quantity at 100 a unit giving
-- the header's amount. Kind 13 lines name a material, the others a bill item.
UPDATE bg002 SET sMemo = '工程量调整 ' || BillNO WHERE MachID LIKE 'BG-P%' AND ifnull(sMemo, '') = '';
INSERT INTO bg0021 (ID, PKID, MachID, ComID, ProjID, OperType, SubProjID, SubProjName, SName, MaterialID, TheType, TheUnit,
                    Total, SycTotal, Price, TotalMoney, IsAudi)
SELECT '{' || MachID || '-1}', '{' || MachID || '-1}', MachID, ComID, ProjID, OperType,
       CASE OperType WHEN 13 THEN '' ELSE 'A010402001' END,
       CASE OperType WHEN 13 THEN '螺纹钢' ELSE '实心砖墙' END,
       CASE OperType WHEN 13 THEN '螺纹钢' ELSE '实心砖墙' END,
       CASE OperType WHEN 13 THEN '0101001' ELSE '' END,
       CASE OperType WHEN 13 THEN 'HRB400 Φ20' ELSE '' END,
       CASE OperType WHEN 13 THEN 't' ELSE 'm3' END,
       TotalMoney / 10, TotalMoney / 100, 100, TotalMoney, IsAudi
FROM bg002 WHERE MachID LIKE 'BG-P%';
