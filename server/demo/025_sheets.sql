-- The sample bill "材料入库单": one stock-in bill of project 01001G with three lines.

INSERT INTO SampleBill (PKID, ComID, ProjID, BillNo, JSDate, StoreRoomName, CGComID, CGComName, ProjName, OperaterID,
                        StoreMan, IsAudi, TotalMoney, UpdateTime)
VALUES ('{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}', '01', '01001G', 'NO.RK-2024-001', '2024-03-15', '一号库房', 'GYS001',
        '华东建材有限公司', '示范大厦工程', '系统管理员', '李强', 0, 20554.00, '2024-03-15 10:20:00');

INSERT INTO SampleBillDetail (PKID, MasterID, RecNO, MaterialName, TheType, TheUnit, Total, Price, Money, Memo, IsAudi)
VALUES ('{8C1F2A3B-4D5E-4F60-8172-93A4B5C6D701}', '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}', 1, '螺纹钢', 'HRB400 Φ16', '吨',
        2.5, 4120, 10300.00, NULL, 0),
       ('{8C1F2A3B-4D5E-4F60-8172-93A4B5C6D702}', '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}', 2, '普通硅酸盐水泥', 'P.O 42.5', '吨',
        13, 465, 6045.00, '甲供', 0),
       ('{8C1F2A3B-4D5E-4F60-8172-93A4B5C6D703}', '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}', 3, '中砂', '细度模数2.6', '立方米',
        30.5, 138, 4209.00, NULL, 0);
