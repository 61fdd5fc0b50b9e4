-- The material, machinery and turnover targets name their resource in SubProjName as well, the column
-- their sheets show first (a resource picked into it writes its name there and into sName).
UPDATE Ctl0011 SET SubProjName = sName
 WHERE ifnull(SubProjName, '') = '' AND ifnull(sName, '') <> '' AND JSType IN ('材料', '机械', '周转材');
