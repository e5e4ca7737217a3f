// The programs malware keeps from starting so that nothing can clean the machine: the system's
// own tools, anti-virus and anti-malware products, and the on-demand cleaners and rescue tools
// a technician brings. The one list every check of a block reads; a program not on it still
// counts when the security center has it registered or its version resource names what it is.

// Whether AName (a file name, any letter case, with or without its folder) is one of them.
function IsRescueToolName(AName : string) : boolean;
var n, list : string; p : integer;
begin
  n := LowerCase(Trim(AName));
  p := LastDelimiter('\/', n);
  if p > 0 then n := Copy(n, p + 1, Length(n));
  Result := false;
  if n = '' then exit;
  list :=
    // Windows' own tools
    '|taskmgr.exe|regedit.exe|regedt32.exe|cmd.exe|powershell.exe|powershell_ise.exe|pwsh.exe|mmc.exe|' +
    'msconfig.exe|explorer.exe|rstrui.exe|sfc.exe|control.exe|perfmon.exe|resmon.exe|services.exe|' +
    'eventvwr.exe|gpedit.msc|services.msc|taskschd.msc|compmgmt.msc|devmgmt.msc|secpol.msc|' +
    'msinfo32.exe|systeminfo.exe|tasklist.exe|taskkill.exe|sc.exe|netsh.exe|reg.exe|bcdedit.exe|' +
    'wmic.exe|mrt.exe|msert.exe|' +
    // Sysinternals and other inspection tools
    'procexp.exe|procexp64.exe|procexp64a.exe|autoruns.exe|autoruns64.exe|autorunsc.exe|autorunsc64.exe|' +
    'tcpview.exe|tcpview64.exe|procmon.exe|procmon64.exe|sigcheck.exe|sigcheck64.exe|rootkitrevealer.exe|' +
    'processhacker.exe|systeminformer.exe|ytk.exe|' +
    // the system's own protection
    'msmpeng.exe|mpcmdrun.exe|msascui.exe|msseces.exe|nissrv.exe|securityhealthservice.exe|' +
    'securityhealthsystray.exe|securityhealthhost.exe|windowsdefender.exe|' +
    // anti-virus products
    'avp.exe|avpui.exe|kav.exe|kis.exe|kavfs.exe|ksde.exe|ksdeui.exe|kvrt.exe|kavremover.exe|' +
    'ekrn.exe|egui.exe|eset_nod32_antivirus_live_installer.exe|esetonlinescanner.exe|esetsmartinstaller.exe|' +
    'esetsysrescue.exe|avgui.exe|avgsvc.exe|avgnt.exe|avguard.exe|avastui.exe|avastsvc.exe|afwserv.exe|' +
    'bdagent.exe|vsserv.exe|bdredline.exe|bdss.exe|mcshield.exe|mcuicnt.exe|mfevtps.exe|mcafee_stinger.exe|' +
    'stinger.exe|stinger64.exe|mcpr.exe|ccsvchst.exe|nortonsecurity.exe|ns.exe|nis.exe|norton_power_eraser.exe|' +
    'npe.exe|savservice.exe|sophosui.exe|almon.exe|swi_service.exe|fsav.exe|fshoster32.exe|fsorsp.exe|' +
    'pccntmon.exe|tmbmsrv.exe|uiseagnt.exe|housecall.exe|hclaunch.exe|psanhost.exe|pavsrv.exe|psuaservice.exe|' +
    'avira.servicehost.exe|avscan.exe|avcenter.exe|cis.exe|cmdagent.exe|cfp.exe|ashdisp.exe|aswidsagent.exe|' +
    'drweb32w.exe|dwengine.exe|spideragent.exe|spidernt.exe|frwl_go.exe|cureit.exe|drweb-cureit.exe|' +
    'mbam.exe|mbamservice.exe|mbamtray.exe|mbamgui.exe|mbsetup.exe|mbar.exe|mb3-setup.exe|malwarebytes.exe|' +
    'zam.exe|zamguard.exe|zemana.exe|hitmanpro.exe|hitmanpro_x64.exe|hmpalert.exe|' +
    // on-demand cleaners and rescue tools
    'adwcleaner.exe|tdsskiller.exe|rkill.exe|rkill64.exe|iexplore.com|rkill.com|eset_rogue_applications_remover.exe|' +
    'superantispyware.exe|sasportable.exe|sascore.exe|sascore64.exe|emsisoft emergency kit.exe|a2cmd.exe|a2guard.exe|' +
    'a2start.exe|emergencykit.exe|eek.exe|combofix.exe|frst.exe|frst64.exe|farbar recovery scan tool.exe|' +
    'otl.exe|otlpe.exe|gmer.exe|hijackthis.exe|aswmbr.exe|roguekiller.exe|roguekiller64.exe|roguekillercmd.exe|' +
    'junkwareremovaltool.exe|jrt.exe|avenger.exe|unhide.exe|sdfix.exe|smitfraudfix.exe|mbrcheck.exe|' +
    'spybot.exe|sdwelcome.exe|spybotsd.exe|sdfiles.exe|ccleaner.exe|ccleaner64.exe|ad-remover.exe|adsfix.exe|' +
    'kvrt.com|clamwin.exe|clamscan.exe|' +
    'norton_removal_tool.exe|nrnr.exe|sfcscannow.exe|winpe.exe|' +
    'bitdefender_rescue.exe|trendmicro_rootkitbuster.exe|rootkitbuster.exe|sophos_virus_removal_tool.exe|' +
    'svrtgui.exe|svrtcli.exe|kaspersky_virus_removal_tool.exe|avz.exe|avz4.exe|uvs.exe|' +
    'seaf.exe|zoek.exe|tfc.exe|mrt_kb890830.exe|';
  Result := Pos('|' + n + '|', LowerCase(list)) > 0;
end;
