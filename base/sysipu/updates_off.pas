// Windows Update installs the fixes of the holes malware spreads through. The policies
// NoAutoUpdate 1 and AUOptions 1 ("never check") switch the automatic updates off; Windows sets
// neither, and deleting them gives the choice back to the update settings.
var
  Roots, Full, Keys, Values : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU';
  Values[0] := 'NoAutoUpdate';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU';
  Values[1] := 'AUOptions';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 1) then continue;
    AddToLog('$YTK2453: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2453: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel(Roots[I], Keys[I], Values[I]);
      if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 10);
    end;
  end;
end.
