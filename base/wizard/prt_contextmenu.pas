// The policy NoBrowserContextMenu removes the browser's context menu; adware sets it so that
// its pages cannot be saved, examined or opened elsewhere.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Restrictions';
  PolicyValue = 'NoBrowserContextMenu';
  LockLevel = 1;

{$USE lockout}
