{ The image in memory is larger than the size the module list reports: code was added to the
  mapped image or the module entry was cut to hide it, both done by injectors and rootkits. }
begin
  if QueryTokenVal('PROC.ImgSize.Hide#', 0) = 1 then
  begin
    AddToLog('$YTK2321 PROC.RealImgSize=' + IntToStr(QueryTokenVal('PROC.RealImgSize', 0)));
    AddToken('ES.ImageLarger#', 1);
  end;
end.
