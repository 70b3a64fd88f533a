<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>InstallingUI</name>
    <message>
        <source>MainWindowUI</source>
        <translation>Vistro</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MainWindowUI</name>
    <message>
        <source>MainWindowUI</source>
        <translation>Vistro</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>ConfirmVRJ8P15E</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>UndoMerge</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Successful</source>
        <translation>Successful</translation>
    </message>
    <message>
        <source>ErrorAWHJRPNI</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>WarningI311LBFC</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>TheClientIsRunningPrnptTrdtT</source>
        <translation>The client is running. Close it, then uninstall again.</translation>
    </message>
    <message>
        <source>DetermineTheUninstalfYANYiIa</source>
        <translation>Do you want to uninstall the software?</translation>
    </message>
    <message>
        <source>ThisSoftwareIsNotCurmXqDCfI</source>
        <translation>This software is not installed.</translation>
    </message>
    <message>
        <source>BeganToUnloadWkJrSaJaAq</source>
        <translation>Uninstalling</translation>
    </message>
    <message>
        <source>DeleteShortcutULXVgdVTs</source>
        <translation>Removing shortcuts</translation>
    </message>
    <message>
        <source>ClearTheRegistryeuyqTkYHjj</source>
        <translation>Cleaning up the registry</translation>
    </message>
    <message>
        <source>Uninstalled</source>
        <translation>Uninstalled</translation>
    </message>
    <message>
        <source>UninstallRefusedNothingRemoved</source>
        <translation>The installation folder could not be confirmed. Nothing was removed.</translation>
    </message>
    <message>
        <source>UninstallIncompleteRunAgain</source>
        <translation>Some files could not be removed. Run the uninstaller again.</translation>
    </message>
    <message>
        <source>UninstallLocationNotThisCopyNothingRemoved</source>
        <translation>The installation folder does not hold this uninstaller. Nothing was removed.</translation>
    </message>
</context>
<context>
    <name>UnInstallCompletedUI</name>
    <message>
        <source>MainWindowUI</source>
        <translation>Vistro</translation>
    </message>
    <message>
        <source>Uninstalled</source>
        <translation>Uninstalled</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Finish</translation>
    </message>
</context>
<context>
    <name>appinstaller::InstallingPage</name>
    <message>
        <source>UnloadedYObmaxvEbg</source>
        <translation>Uninstalling</translation>
    </message>
    <message>
        <source>%%RuCBWwqgZlOPBLWi</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>ConfirmUninstallOemAjtmnj</source>
        <translation>Do you want to cancel the uninstall?</translation>
    </message>
</context>
</TS>
