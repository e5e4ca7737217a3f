// ConsentPromptBehaviorAdmin decides what user account control asks an administrator before a
// program gets full rights. 0 elevates without asking, so user account control no longer stops
// anything; Windows has 5 (ask for consent for programs that are not Windows' own).
// "Never notify" also writes PromptOnSecureDesktop 0, which Windows has at 1 (the prompt on the
// dimmed desktop, out of other programs' reach): the repair puts both back, so that user account
// control asks as Windows set it up, and reads both back. An absent PromptOnSecureDesktop is
// already Windows' default and stays absent. EnableLUA is uac_off's.
// On a machine run by a domain or an update server the prompt is the company's policy: named and
// offered, and left.
const
  Root = 'HKLM';
  Full = 'HKEY_LOCAL_MACHINE';
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System';
  Value = 'ConsentPromptBehaviorAdmin';
  Secure = 'PromptOnSecureDesktop';

{$USE findings}
{$USE evidence}

var
  V : integer;
  SecureOff : boolean;
  Cure : string;
begin
  if not RegKeyParamExists(Root, Key, Value) then exit;
  V := RegKeyIntParamRead(Root, Key, Value);
  if V <> 0 then exit;
  SecureOff := RegKeyParamExists(Root, Key, Secure) and (RegKeyIntParamRead(Root, Key, Secure) = 0);
  Cure := ' RegKeyIntParamWrite(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(Key) + ', ' + QuotedLiteral(Value) + ', 5);';
  if SecureOff then
    Cure := Cure + ' RegKeyIntParamWrite(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(Key) + ', ' + QuotedLiteral(Secure) + ', 1);';
  Finding('$YTK2451', Full + '\' + Key + ', ' + Value, IntToStr(V), Cure);
  if (AFileName = 'FIX') and IsManagedMachine then
    LeftOnPurpose(Full + '\' + Key + ', ' + Value)
  else if AFileName = 'FIX' then
  begin
    RegKeyIntParamWrite(Root, Key, Value, 5);
    if SecureOff then RegKeyIntParamWrite(Root, Key, Secure, 1);
    if (RegKeyIntParamRead(Root, Key, Value) = 5) and
       (not SecureOff or (RegKeyIntParamRead(Root, Key, Secure) = 1)) then
      AddToLog(' >>> $YTK2690: ' + Full + '\' + Key + ', ' + Value, 2)
    else
      AddToLog(' >>> $YTK5500: ' + Full + '\' + Key + ', ' + Value, 10);
  end;
end.
