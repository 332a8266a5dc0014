// The cmdlets that our PowerShell texts use, each with its named parameters as Microsoft
// documents them for Windows PowerShell 5.1 and the modules of Windows 10/11 (NetAdapter,
// DnsClient, CimCmdlets, MMAgent, Microsoft.PowerShell.*). PowerShell 7-only parameters are
// left out on purpose (ConvertTo-Json -AsArray, ConvertFrom-Json -AsHashtable, Join-Path
// -AdditionalChildPath ...): the program runs Windows PowerShell. Add a cmdlet here only after
// checking its documentation.
const table = {
  // Microsoft.PowerShell.Core / Utility
  'Where-Object': ['FilterScript', 'Property', 'Value', 'InputObject', 'EQ', 'CEQ', 'NE', 'CNE',
    'GT', 'CGT', 'LT', 'CLT', 'GE', 'CGE', 'LE', 'CLE', 'Like', 'CLike', 'NotLike', 'CNotLike',
    'Match', 'CMatch', 'NotMatch', 'CNotMatch', 'Contains', 'CContains', 'NotContains',
    'CNotContains', 'In', 'CIn', 'NotIn', 'CNotIn', 'Is', 'IsNot'],
  'ForEach-Object': ['Process', 'Begin', 'End', 'RemainingScripts', 'MemberName', 'ArgumentList',
    'InputObject'],
  'Select-Object': ['Property', 'ExcludeProperty', 'ExpandProperty', 'Unique', 'Last', 'First',
    'Skip', 'SkipLast', 'Wait', 'Index', 'InputObject'],
  'Write-Output': ['InputObject', 'NoEnumerate'],
  'Write-Host': ['Object', 'NoNewline', 'Separator', 'ForegroundColor', 'BackgroundColor'],
  'Out-Null': ['InputObject'],
  'Import-Module': ['Name', 'Global', 'Prefix', 'Function', 'Cmdlet', 'Variable', 'Alias',
    'Force', 'PassThru', 'AsCustomObject', 'MinimumVersion', 'MaximumVersion', 'RequiredVersion',
    'ArgumentList', 'DisableNameChecking', 'NoClobber', 'Scope', 'Assembly', 'ModuleInfo'],
  'ConvertTo-Json': ['InputObject', 'Depth', 'Compress'],
  'ConvertFrom-Json': ['InputObject'],
  // Microsoft.PowerShell.Management
  'Join-Path': ['Path', 'ChildPath', 'Resolve', 'Credential'],
  // Windows PowerShell 5.1 (-Extension and -LeafBase came with PowerShell 6).
  'Split-Path': ['Path', 'LiteralPath', 'Parent', 'Leaf', 'Qualifier', 'NoQualifier', 'IsAbsolute',
    'Resolve', 'Credential', 'UseTransaction'],
  'Test-Path': ['Path', 'LiteralPath', 'Filter', 'Include', 'Exclude', 'PathType', 'IsValid',
    'Credential', 'OlderThan', 'NewerThan'],
  'New-Item': ['Path', 'Name', 'ItemType', 'Value', 'Force', 'Credential', 'WhatIf', 'Confirm'],
  'Remove-Item': ['Path', 'LiteralPath', 'Filter', 'Include', 'Exclude', 'Recurse', 'Force',
    'Credential', 'Stream', 'WhatIf', 'Confirm'],
  'Get-ChildItem': ['Path', 'LiteralPath', 'Filter', 'Include', 'Exclude', 'Recurse', 'Depth',
    'Force', 'Name', 'Attributes', 'Directory', 'File', 'Hidden', 'ReadOnly', 'System'],
  'Get-Content': ['Path', 'LiteralPath', 'ReadCount', 'TotalCount', 'Tail', 'Filter', 'Include',
    'Exclude', 'Force', 'Credential', 'Delimiter', 'Wait', 'Raw', 'Encoding', 'Stream'],
  'Set-Content': ['Path', 'LiteralPath', 'Value', 'PassThru', 'Filter', 'Include', 'Exclude',
    'Force', 'Credential', 'NoNewline', 'Encoding', 'Stream', 'WhatIf', 'Confirm'],
  'Get-ItemProperty': ['Path', 'LiteralPath', 'Name', 'Filter', 'Include', 'Exclude',
    'Credential'],
  'Set-ItemProperty': ['Path', 'LiteralPath', 'Name', 'Value', 'Type', 'InputObject', 'PassThru',
    'Force', 'Filter', 'Include', 'Exclude', 'Credential', 'WhatIf', 'Confirm'],
  'New-ItemProperty': ['Path', 'LiteralPath', 'Name', 'PropertyType', 'Type', 'Value', 'Force',
    'Filter', 'Include', 'Exclude', 'Credential', 'WhatIf', 'Confirm'],
  'Remove-ItemProperty': ['Path', 'LiteralPath', 'Name', 'Force', 'Filter', 'Include', 'Exclude',
    'Credential', 'WhatIf', 'Confirm'],
  'Enable-ComputerRestore': ['Drive', 'WhatIf', 'Confirm'],
  'Checkpoint-Computer': ['Description', 'RestorePointType'],
  // CimCmdlets
  'Get-CimInstance': ['ClassName', 'Namespace', 'Filter', 'Query', 'QueryDialect', 'Property',
    'KeyOnly', 'Shallow', 'ComputerName', 'CimSession', 'OperationTimeoutSec', 'InputObject',
    'ResourceUri'],
  'Set-CimInstance': ['InputObject', 'Property', 'Query', 'QueryDialect', 'Namespace',
    'ComputerName', 'CimSession', 'OperationTimeoutSec', 'PassThru', 'ResourceUri', 'WhatIf',
    'Confirm'],
  'New-CimInstance': ['ClassName', 'CimClass', 'Namespace', 'Property', 'Key', 'ClientOnly',
    'ComputerName', 'CimSession', 'OperationTimeoutSec', 'ResourceUri', 'WhatIf', 'Confirm'],
  // MMAgent
  'Disable-MMAgent': ['ApplicationLaunchPrefetching', 'ApplicationPreLaunch', 'OperationAPI',
    'PageCombining', 'MemoryCompression', 'CimSession', 'ThrottleLimit', 'AsJob'],
  'Enable-MMAgent': ['ApplicationLaunchPrefetching', 'ApplicationPreLaunch', 'OperationAPI',
    'PageCombining', 'MemoryCompression', 'CimSession', 'ThrottleLimit', 'AsJob'],
  // Storage
  'Get-Partition': ['DiskNumber', 'PartitionNumber', 'DriveLetter', 'DiskId', 'Offset',
    'Disk', 'Volume', 'StorageSubSystem', 'CimSession', 'ThrottleLimit', 'AsJob'],
  'Get-PhysicalDisk': ['FriendlyName', 'SerialNumber', 'UniqueId', 'ObjectId', 'Usage',
    'Description', 'Manufacturer', 'Model', 'CanPool', 'HealthStatus', 'StorageSubSystem',
    'StoragePool', 'VirtualDisk', 'VirtualRangeMin', 'VirtualRangeMax', 'HasAllocations',
    'SelectedForUse', 'NoRedundancy', 'StorageEnclosure', 'StorageNode', 'StorageFaultDomain',
    'PhysicallyConnected', 'CimSession', 'ThrottleLimit', 'AsJob'],
  // NetAdapter
  'Get-NetAdapter': ['Name', 'InterfaceDescription', 'InterfaceIndex', 'IncludeHidden',
    'Physical', 'CimSession', 'ThrottleLimit', 'AsJob'],
  'Get-NetAdapterAdvancedProperty': ['Name', 'InterfaceDescription', 'RegistryKeyword',
    'DisplayName', 'IncludeHidden', 'AllProperties', 'CimSession', 'ThrottleLimit', 'AsJob'],
  'Set-NetAdapterAdvancedProperty': ['Name', 'InterfaceDescription', 'InputObject', 'DisplayName',
    'RegistryKeyword', 'IncludeHidden', 'AllProperties', 'DisplayValue', 'RegistryValue',
    'NoRestart', 'CimSession', 'ThrottleLimit', 'AsJob', 'PassThru', 'WhatIf', 'Confirm'],
  'Reset-NetAdapterAdvancedProperty': ['Name', 'InterfaceDescription', 'InputObject',
    'DisplayName', 'IncludeHidden', 'NoRestart', 'PassThru', 'CimSession', 'ThrottleLimit',
    'AsJob', 'WhatIf', 'Confirm'],
  'Get-NetAdapterPowerManagement': ['Name', 'InterfaceDescription', 'IncludeHidden', 'CimSession',
    'ThrottleLimit', 'AsJob'],
  'Disable-NetAdapterPowerManagement': ['Name', 'InterfaceDescription', 'InputObject',
    'IncludeHidden', 'ArpOffload', 'D0PacketCoalescing', 'DeviceSleepOnDisconnect', 'NSOffload',
    'RsnRekeyOffload', 'SelectiveSuspend', 'WakeOnMagicPacket', 'WakeOnPattern', 'NoRestart',
    'PassThru', 'CimSession', 'ThrottleLimit', 'AsJob', 'WhatIf', 'Confirm'],
  'Enable-NetAdapterPowerManagement': ['Name', 'InterfaceDescription', 'InputObject',
    'IncludeHidden', 'ArpOffload', 'D0PacketCoalescing', 'DeviceSleepOnDisconnect', 'NSOffload',
    'RsnRekeyOffload', 'SelectiveSuspend', 'WakeOnMagicPacket', 'WakeOnPattern', 'NoRestart',
    'PassThru', 'CimSession', 'ThrottleLimit', 'AsJob', 'WhatIf', 'Confirm'],
  // DnsClient
  'Get-DnsClientServerAddress': ['InterfaceAlias', 'InterfaceIndex', 'AddressFamily',
    'CimSession', 'ThrottleLimit', 'AsJob'],
  'Set-DnsClientServerAddress': ['InterfaceAlias', 'InterfaceIndex', 'InputObject',
    'ServerAddresses', 'Validate', 'ResetServerAddresses', 'CimSession', 'ThrottleLimit', 'AsJob',
    'PassThru', 'WhatIf', 'Confirm'],
  'Clear-DnsClientCache': ['CimSession', 'ThrottleLimit', 'AsJob', 'WhatIf', 'Confirm'],
};

const lower = (list) => new Set(list.map((p) => p.toLowerCase()));

export const cmdletParameters = new Map(
  Object.entries(table).map(([name, params]) => [name.toLowerCase(), lower(params)]));

// about_CommonParameters, with their documented aliases.
export const commonParameters = lower(['Verbose', 'vb', 'Debug', 'db', 'ErrorAction', 'ea',
  'WarningAction', 'wa', 'InformationAction', 'infa', 'ErrorVariable', 'ev', 'WarningVariable',
  'wv', 'InformationVariable', 'iv', 'OutVariable', 'ov', 'OutBuffer', 'ob', 'PipelineVariable',
  'pv']);

// The module each cmdlet comes from, as Windows PowerShell 5.1 ships it under
// System32\WindowsPowerShell\v1.0\Modules; null for Microsoft.PowerShell.Core, which is part of
// the engine and never loaded from a folder. With module auto-loading off a text must import
// every other module it uses.
const modules = {
  'Microsoft.PowerShell.Core': ['Where-Object', 'ForEach-Object', 'Out-Null', 'Import-Module'],
  'Microsoft.PowerShell.Utility': ['Select-Object', 'Write-Output', 'Write-Host', 'ConvertTo-Json',
    'ConvertFrom-Json', 'Measure-Object', 'Start-Sleep'],
  'Microsoft.PowerShell.Management': ['Join-Path', 'Split-Path', 'Test-Path', 'New-Item', 'Remove-Item',
    'Get-ChildItem', 'Get-Content', 'Set-Content', 'Get-ItemProperty', 'Set-ItemProperty',
    'New-ItemProperty', 'Remove-ItemProperty', 'Enable-ComputerRestore', 'Checkpoint-Computer',
    'Get-Process'],
  CimCmdlets: ['Get-CimInstance', 'Set-CimInstance', 'New-CimInstance'],
  MMAgent: ['Disable-MMAgent', 'Enable-MMAgent'],
  Storage: ['Get-Partition', 'Get-PhysicalDisk'],
  NetAdapter: ['Get-NetAdapter', 'Get-NetAdapterAdvancedProperty', 'Set-NetAdapterAdvancedProperty',
    'Reset-NetAdapterAdvancedProperty', 'Get-NetAdapterPowerManagement',
    'Disable-NetAdapterPowerManagement', 'Enable-NetAdapterPowerManagement'],
  DnsClient: ['Get-DnsClientServerAddress', 'Set-DnsClientServerAddress', 'Clear-DnsClientCache'],
  ScheduledTasks: ['Get-ScheduledTask'],
};
export const cmdletModule = new Map(Object.entries(modules).flatMap(([m, names]) =>
  names.map((n) => [n.toLowerCase(), m === 'Microsoft.PowerShell.Core' ? null : m])));
