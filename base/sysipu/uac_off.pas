// User account control runs administrators with a user's rights until they agree to more.
// EnableLUA 0 switches it off: every program an administrator starts, malware included, gets
// full rights unasked. Windows with user account control writes EnableLUA 1 together with
// ConsentPromptBehaviorAdmin; Wine writes EnableLUA 0 alone, having no user account control,
// so only a key that also holds the prompt setting counts.
// On a machine run by a domain or an update server the value is the company's policy (a kiosk,
// a lab's shared accounts): named and offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System';
  Values[0] := 'EnableLUA';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not RegKeyParamExists(Roots[I], Keys[I], 'ConsentPromptBehaviorAdmin') then continue;
    if not (V = 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2450', V, 1, not IsManagedMachine);
  end;
end.
