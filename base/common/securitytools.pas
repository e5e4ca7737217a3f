// The programs malware keeps from starting so that nothing can clean the machine, as data: the
// system's own tools a technician needs, anti-virus and anti-malware products, and the on-demand
// cleaners, removal and rescue tools a technician brings. A program not named here still counts
// when the security center has it registered, or its signer or version resource names what it
// is (the program judge, IsSecurityProgram). The command shells and script hosts are a list of
// their own: a company's application hardening blocks them on purpose (blocks).
const
  SecurityToolNames =
    // Windows' own tools
    '|taskmgr.exe|regedit.exe|regedt32.exe|mmc.exe|msconfig.exe|explorer.exe|rstrui.exe|sfc.exe|' +
    'control.exe|perfmon.exe|resmon.exe|services.exe|eventvwr.exe|gpedit.msc|services.msc|taskschd.msc|' +
    'compmgmt.msc|devmgmt.msc|secpol.msc|msinfo32.exe|systeminfo.exe|tasklist.exe|taskkill.exe|sc.exe|' +
    'netsh.exe|reg.exe|bcdedit.exe|wmic.exe|mrt.exe|msert.exe|mrt_kb890830.exe|' +
    // inspection tools
    '|procexp.exe|procexp64.exe|procexp64a.exe|autoruns.exe|autoruns64.exe|autorunsc.exe|autorunsc64.exe|' +
    'tcpview.exe|tcpview64.exe|procmon.exe|procmon64.exe|sigcheck.exe|sigcheck64.exe|rootkitrevealer.exe|' +
    'processhacker.exe|systeminformer.exe|ytk.exe|' +
    // the system's own protection
    '|msmpeng.exe|mpcmdrun.exe|msascui.exe|msseces.exe|nissrv.exe|securityhealthservice.exe|' +
    'securityhealthsystray.exe|securityhealthhost.exe|windowsdefender.exe|mpuxsrv.exe|' +
    // anti-virus and anti-malware products
    '|avp.exe|avpui.exe|kav.exe|kis.exe|kavfs.exe|ksde.exe|ksdeui.exe|ekrn.exe|egui.exe|' +
    'avgui.exe|avgsvc.exe|avgnt.exe|avguard.exe|avastui.exe|avastsvc.exe|afwserv.exe|bdagent.exe|' +
    'vsserv.exe|bdredline.exe|bdss.exe|mcshield.exe|mcuicnt.exe|mfevtps.exe|ccsvchst.exe|' +
    'nortonsecurity.exe|ns.exe|nis.exe|savservice.exe|sophosui.exe|almon.exe|swi_service.exe|fsav.exe|' +
    'fshoster32.exe|fsorsp.exe|pccntmon.exe|tmbmsrv.exe|uiseagnt.exe|psanhost.exe|pavsrv.exe|' +
    'psuaservice.exe|avira.servicehost.exe|avscan.exe|avcenter.exe|cis.exe|cmdagent.exe|cfp.exe|' +
    'ashdisp.exe|aswidsagent.exe|drweb32w.exe|dwengine.exe|spideragent.exe|spidernt.exe|frwl_go.exe|' +
    'mbam.exe|mbamservice.exe|mbamtray.exe|mbamgui.exe|mbsetup.exe|mb3-setup.exe|mb4-setup.exe|' +
    'malwarebytes.exe|zam.exe|zamguard.exe|zemana.exe|hitmanpro.exe|hitmanpro_x64.exe|hmpalert.exe|' +
    'a2cmd.exe|a2guard.exe|a2start.exe|a2service.exe|gdscan.exe|avkproxy.exe|' +
    // on-demand scanners, removal and rescue tools
    '|kvrt.exe|kvrt.com|kavremover.exe|tdsskiller.exe|kaspersky_virus_removal_tool.exe|' +
    'esetonlinescanner.exe|esetsmartinstaller.exe|esetsysrescue.exe|eset_rogue_applications_remover.exe|' +
    'eset_nod32_antivirus_live_installer.exe|esetuninstaller.exe|mcafee_stinger.exe|stinger.exe|' +
    'stinger64.exe|mcpr.exe|norton_power_eraser.exe|npe.exe|norton_removal_tool.exe|nrnr.exe|' +
    'housecall.exe|hclaunch.exe|trendmicro_rootkitbuster.exe|rootkitbuster.exe|cureit.exe|' +
    'drweb-cureit.exe|mbar.exe|mbst-grab.exe|adwcleaner.exe|rkill.exe|rkill64.exe|rkill.com|' +
    'iexplore.com|superantispyware.exe|sasportable.exe|sascore.exe|sascore64.exe|' +
    'emsisoft emergency kit.exe|emergencykit.exe|emergencykitscanner.exe|eek.exe|combofix.exe|' +
    'frst.exe|frst64.exe|farbar recovery scan tool.exe|otl.exe|otlpe.exe|gmer.exe|hijackthis.exe|' +
    'aswmbr.exe|avastclear.exe|avgclear.exe|avg_remover.exe|roguekiller.exe|roguekiller64.exe|' +
    'roguekillercmd.exe|junkwareremovaltool.exe|jrt.exe|avenger.exe|unhide.exe|sdfix.exe|' +
    'smitfraudfix.exe|mbrcheck.exe|spybot.exe|sdwelcome.exe|spybotsd.exe|sdfiles.exe|ccleaner.exe|' +
    'ccleaner64.exe|ad-remover.exe|adsfix.exe|clamwin.exe|clamscan.exe|sfcscannow.exe|winpe.exe|' +
    'bitdefender_rescue.exe|bdrescue.exe|sophos_virus_removal_tool.exe|svrtgui.exe|svrtcli.exe|' +
    'sophosscan.exe|avz.exe|avz4.exe|uvs.exe|seaf.exe|zoek.exe|tfc.exe|hmpsched.exe|' +
    'f-secure online scanner.exe|fsscan.exe|sea.exe|norton_security_scan.exe|pandacloudcleaner.exe|' +
    'cloudcleaner.exe|gridinsoft anti-malware.exe|unhackme.exe|rogueremover.exe|' +
    'malwarebytes anti-rootkit.exe|kaspersky tdsskiller.exe|';
  ShellHostNames = '|cmd.exe|powershell.exe|powershell_ise.exe|pwsh.exe|wscript.exe|cscript.exe|mshta.exe|';

// AName (a file name, any letter case, quoted or not, with or without its folder) as the lists
// hold it.
function ToolListName(AName : string) : string;
var p : integer;
begin
  Result := LowerCase(Trim(AName));
  if (Length(Result) > 1) and (Copy(Result, 1, 1) = '"') and (Copy(Result, Length(Result), 1) = '"') then
    Result := Copy(Result, 2, Length(Result) - 2);
  p := LastDelimiter('\/', Result);
  if p > 0 then Result := Copy(Result, p + 1, Length(Result));
end;

// Whether AName is one of the tools of the list.
function IsRescueToolName(AName : string) : boolean;
var n : string;
begin
  n := ToolListName(AName);
  Result := (n <> '') and (Pos('|' + n + '|', SecurityToolNames) > 0);
end;

// Whether AName is a command shell or a script host.
function IsShellHostName(AName : string) : boolean;
var n : string;
begin
  n := ToolListName(AName);
  Result := (n <> '') and (Pos('|' + n + '|', ShellHostNames) > 0);
end;
