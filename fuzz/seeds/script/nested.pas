function F(n: Integer): Integer;
begin
  if n <= 0 then Result := 0 else Result := F(n - 1) + ((n * 2) div 3) mod 7;
end;
function GetCostID(s: string): string;
var a: array[1..3, 0..1] of Double; k: Char;
begin
  a[2, 1] := 2.5 / 2;
  k := s[1];
  repeat Delete(s, 1, 1); Insert('x', s, 2) until Length(s) > 40;
  Result := FloatToStr(a[2, 1]) + IntToStr(F(20)) + k + UpperCase(s);
end;
begin end.
