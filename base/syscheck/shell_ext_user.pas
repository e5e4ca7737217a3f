// Explorer loads the DLL of every shell extension it is given (context-menu, property-sheet,
// drag-and-drop and copy-hook handlers, icon overlays, the approved list) into itself, and reads
// a class of the user's own Software\Classes\CLSID before the machine's: a per-user
// InprocServer32 takes over an extension the machine registered, or brings one along, without
// administrator rights. Installed per-user extensions (a sync client's overlays) are vouched for
// by the known-files check; a per-user server in a folder a user can write, one that is missing
// and one the scan found are named, and the user's class is deleted (the machine's own, if any,
// applies again). A user's class that hands over by TreatAs is judged by the server of the class
// it names.
const
  UserClsid = 'Software\Classes\CLSID\';

{$USE findings}
{$USE autostart}
{$USE places}

var
  Ids, Names, Handlers, Objects : TStringList;
  R, O, H, I : integer;
  Roots : array[0..1] of string;

// A class ID in braces, as the lists hold it: the key name, or its default value.
procedure AddId(AId : string);
var s : string;
begin
  s := Trim(AId);
  if (Copy(s, 1, 1) <> '{') or (Copy(s, Length(s), 1) <> '}') then exit;
  if Ids.IndexOf(s) < 0 then Ids.Add(s);
end;

procedure AddHandlers(ARoot, AKey : string);
var L : TStringList; J : integer;
begin
  L := TStringList.Create;
  try
    if RegKeyEnumKey(ARoot, AKey, L) then
      for J := 0 to L.Count - 1 do
      begin
        AddId(L[J]);
        AddId(RegKeyStrParamRead(ARoot, AKey + '\' + L[J], ''));
      end;
  finally
    L.Free;
  end;
end;

procedure CheckClass(AId : string);
var K, V, Place : string;
begin
  K := UserClsid + AId + '\InprocServer32';
  V := RegKeyStrParamRead('HKCU', K, '');
  // A class that hands over by TreatAs loads the server of the class it names.
  if Trim(RegKeyStrParamRead('HKCU', UserClsid + AId + '\TreatAs', '')) <> '' then
  begin
    K := UserClsid + AId + '\TreatAs';
    V := ClassServer(AId, false);
  end;
  if (Trim(V) = '') or not StartEvidence('"' + Trim(V) + '"') then exit;
  Place := 'HKEY_CURRENT_USER\' + K;
  Finding('$YTK8103', Place, '"' + V + '"', ' RegKeyDel(''HKCU'', ' + QuotedLiteral(UserClsid + AId) + ');');
  if AFileName <> 'FIX' then exit;
  RegKeyDel('HKCU', UserClsid + AId);
  Outcome(not RegKeyExists('HKCU', UserClsid + AId), Place);
end;

begin
  Roots[0] := 'HKCU'; Roots[1] := 'HKLM';
  Ids := TStringList.Create;
  Names := TStringList.Create;
  Handlers := TStringList.Create;
  Objects := TStringList.Create;
  try
    Objects.Add('*'); Objects.Add('AllFilesystemObjects'); Objects.Add('Directory');
    Objects.Add('Directory\Background'); Objects.Add('Folder'); Objects.Add('Drive');
    Handlers.Add('ContextMenuHandlers'); Handlers.Add('PropertySheetHandlers');
    Handlers.Add('DragDropHandlers'); Handlers.Add('CopyHookHandlers');
    for R := 0 to 1 do
    begin
      Names.Clear;
      if RegKeyEnumVal(Roots[R], 'Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved', Names) then
        for I := 0 to Names.Count - 1 do AddId(Names[I]);
      AddHandlers(Roots[R], 'Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers');
      for O := 0 to Objects.Count - 1 do
        for H := 0 to Handlers.Count - 1 do
          AddHandlers(Roots[R], 'Software\Classes\' + Objects[O] + '\shellex\' + Handlers[H]);
    end;
    for I := 0 to Ids.Count - 1 do CheckClass(Ids[I]);
  finally
    Ids.Free;
    Names.Free;
    Handlers.Free;
    Objects.Free;
  end;
end.
