// The lines of a check of the system-check and vulnerability bases: a finding is named at level
// 2 with its place and what it holds, its cure line is offered for the report's script, and a
// fixing run (AFileName FIX) says what became of it.

procedure Finding(ATag, APlace, AShown, ACure : string);
begin
  AddToLog(ATag + ': ' + APlace + ' = ' + AShown, 2);
  AddSyscheckMenu(ATag + ': ' + APlace, ACure, 0);
end;

// A finding the fixing run leaves, as it may be set on purpose: its cure line stays offered.
procedure LeftOnPurpose(APlace : string);
begin
  if AFileName = 'FIX' then AddToLog(' >>> $YTK5508: ' + APlace, 1);
end;

// A repair after its read-back: repaired only when the value reads as wanted.
procedure Outcome(ADone : boolean; APlace : string);
begin
  if ADone then AddToLog(' >>> $YTK2690: ' + APlace, 2)
  else AddToLog(' >>> $YTK5500: ' + APlace, 10);
end;

// A value the fixing run deletes, read back: repaired only when it is gone.
procedure DeleteFound(ARoot, AKey, AValue, APlace : string);
begin
  RegKeyParamDel(ARoot, AKey, AValue);
  Outcome(not RegKeyParamExists(ARoot, AKey, AValue), APlace);
end;

// The cure line of a number value: deleting it (AWant below 0) or writing AWant.
function ValueCure(ARoot, AKey, AValue : string; AWant : integer) : string;
begin
  if AWant < 0 then
    Result := ' RegKeyParamDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(AKey) + ', ' + QuotedLiteral(AValue) + ');'
  else
    Result := ' RegKeyIntParamWrite(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(AKey) + ', ' + QuotedLiteral(AValue) +
              ', ' + IntToStr(AWant) + ');';
end;

// A number value found wrong (it holds AHas): named and offered; a fixing run deletes it (AWant
// below 0) or writes AWant, and reads it back. With ARepair false it is only named and offered.
procedure CureNumber(ARoot, AFull, AKey, AValue, ATag : string; AHas, AWant : integer; ARepair : boolean);
var place : string;
begin
  place := AFull + '\' + AKey + ', ' + AValue;
  Finding(ATag, place, IntToStr(AHas), ValueCure(ARoot, AKey, AValue, AWant));
  if AFileName <> 'FIX' then exit;
  if not ARepair then begin
    LeftOnPurpose(place);
    exit;
  end;
  if AWant < 0 then
    DeleteFound(ARoot, AKey, AValue, place)
  else begin
    RegKeyIntParamWrite(ARoot, AKey, AValue, AWant);
    Outcome(RegKeyParamExists(ARoot, AKey, AValue) and (RegKeyIntParamRead(ARoot, AKey, AValue) = AWant), place);
  end;
end;
