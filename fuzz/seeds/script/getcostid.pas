program CostID;
uses System, Classes;
const Names: array[0..2] of string = ('steel', 'concrete', 'formwork');
      Ids: array[0..2] of string = ('002001', '002002', '003');
var Calls: Integer;
function GetCostID(s: string): string;
var i: Integer;
begin
  Result := '';
  Inc(Calls);
  for i := Low(Names) to High(Names) do
    if Pos(Names[i], LowerCase(s)) > 0 then
    begin
      Result := Ids[i];
      exit;
    end;
  case Trim(s) of
    'labour', 'work': Result := '001';
    'machine': Result := '003';
  else
    if Copy(s, 1, 2) = 'ZZ' then Result := IntToStr(StrToIntDef(Copy(s, 3, 3), 0) * 2);
  end;
end;
begin
end.
