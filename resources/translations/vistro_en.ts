<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>AboutDialog</source>
        <translation>About</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>ToolName</source>
        <translation>Vistro</translation>
    </message>
    <message>
        <source>Veris</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>CommonToolsMainPageClass</name>
    <message>
        <source>Vistro</source>
        <translation>Vistro</translation>
    </message>
</context>
<context>
    <name>CommonToolsTitle</name>
    <message>
        <source>CommonToolsTitle</source>
        <translation>Title bar</translation>
    </message>
</context>
<context>
    <name>FileSaveDialog</name>
    <message>
        <source>FileSaveDialog</source>
        <translation>File storage folder</translation>
    </message>
    <message>
        <source>FilePath</source>
        <translation>Storage folder</translation>
    </message>
    <message>
        <source>OpenFilePath</source>
        <translation>Save snapshots and recordings in</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>LoggingInPage</name>
    <message>
        <source>LoggingInPage</source>
        <translation>Signing in</translation>
    </message>
    <message>
        <source>LoginPleaseWaitAMoment</source>
        <translation>Signing in, please wait...</translation>
    </message>
</context>
<context>
    <name>LoginMainPage</name>
    <message>
        <source>LoginMainPage</source>
        <translation>Sign in</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>LoginPage</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Welcome</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>Chinese Simple</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Local User</source>
        <translation>Local user</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>OA User</source>
        <translation>OA user</translation>
    </message>
</context>
<context>
    <name>PasswordProtectionPage</name>
    <message>
        <source>PasswordProtectionPage</source>
        <translation>Security questions</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Register</translation>
    </message>
</context>
<context>
    <name>PasswordTip</name>
    <message>
        <source>PasswordTip</source>
        <translation>Password rules</translation>
    </message>
</context>
<context>
    <name>RegisteredLocalAccountPage</name>
    <message>
        <source>RegisteredLocalAccountPage</source>
        <translation>Register a local account</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>ConfirmPassword</source>
        <translation>Confirm password</translation>
    </message>
</context>
<context>
    <name>UpgradePage</name>
    <message>
        <source>UpgradePage</source>
        <translation>Online update</translation>
    </message>
</context>
<context>
    <name>UpgradingPage</name>
    <message>
        <source>UpgradingPage</source>
        <translation>Updating</translation>
    </message>
</context>
<context>
    <name>VersionDialog</name>
    <message>
        <source>VersionDialog</source>
        <translation>Client version</translation>
    </message>
    <message>
        <source>ClientVersion</source>
        <translation>Client version</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::AboutDialog</name>
    <message>
        <source>CheckTheUpgrade</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>AlreadyTheLatestVersion</source>
        <translation>Already the latest version</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::Application</name>
    <message>
        <source>DisplayResolutionIsLowerThan1024X768ContinueToRunTheClient</source>
        <translation>The screen resolution is lower than 1024 x 768. Run the client anyway?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>UndoMerge</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::CommonToolsMainPage</name>
    <message>
        <source>Camlet</source>
        <translation>Camlet</translation>
    </message>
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
        <translation>Success</translation>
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
        <source>ConfirmSoftwareExitFBlNVvTo</source>
        <translation>Do you want to exit the software?</translation>
    </message>
    <message>
        <source>DownloadFailed</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>DecompressingFileFailed</source>
        <translation>The update package could not be unpacked.</translation>
    </message>
    <message>
        <source>NetworkAnomalies</source>
        <translation>The network is not available.</translation>
    </message>
    <message>
        <source>AnUnknownError</source>
        <translation>An unknown error occurred.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::CommonToolsTitle</name>
    <message>
        <source>Camlet</source>
        <translation>Camlet</translation>
    </message>
    <message>
        <source>Vistro</source>
        <translation>Vistro</translation>
    </message>
    <message>
        <source>DisableAuto-Login</source>
        <translation>Disable auto-login</translation>
    </message>
    <message>
        <source>EnableAuto-login</source>
        <translation>Enable auto-login</translation>
    </message>
    <message>
        <source>OpeningTheOpenSourceZtrbPwwO</source>
        <translation>The licence could not be opened.</translation>
    </message>
    <message>
        <source>LicenceCannotBeOpened:%1</source>
        <translation>No program here can open the licence. It is at %1.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::FileSaveDialog</name>
    <message>
        <source>FilePath</source>
        <translation>Storage folder</translation>
    </message>
    <message>
        <source>TheStorageFolderIsEmpty</source>
        <translation>Please choose a storage folder.</translation>
    </message>
    <message>
        <source>TheStorageFolderDoesNotExist</source>
        <translation>The storage folder does not exist.</translation>
    </message>
    <message>
        <source>TheStorageFolderIsNotWritable</source>
        <translation>The storage folder cannot be written to.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::HelpMenu</name>
    <message>
        <source>UserManual</source>
        <translation>User manual</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>OpenSourceSoftwareLicenses</source>
        <translation>Open-source software licences</translation>
    </message>
    <message>
        <source>TheUserManualaCFCBnJq</source>
        <translation>User Manual</translation>
    </message>
    <message>
        <source>TheUsersManualWasNothTAveGaC</source>
        <translation>The user manual was not found.</translation>
    </message>
    <message>
        <source>OpeningTheOpenSourceZtrbPwwO</source>
        <translation>The licence could not be opened.</translation>
    </message>
    <message>
        <source>ManualCannotBeOpened:%1</source>
        <translation>No program here can open the user manual. It is at %1.</translation>
    </message>
    <message>
        <source>LicencesCannotBeOpened:%1</source>
        <translation>No program here can open the licences. They are in %1.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LanguageMenu</name>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>SimplifiedChinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LoginMainPage</name>
    <message>
        <source>ToolsFramework</source>
        <translation>Vistro</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::LoginPage</name>
    <message>
        <source>SimplifiedChinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>TheUserNameCannotBeEmpty</source>
        <translation>The user name cannot be empty.</translation>
    </message>
    <message>
        <source>ThePasswordCannotBeEmptyM3XP9R0P</source>
        <translation>The password cannot be empty.</translation>
    </message>
    <message>
        <source>AuthenticationFailedUHBAqLwG</source>
        <translation>Authentication failed.</translation>
    </message>
    <message>
        <source>WrongUsernameOrPasswkBhumPqN</source>
        <translation>Wrong user name or password. Attempts left: %1.</translation>
    </message>
    <message>
        <source>TheUserIsLockedPleasdbRwHpWF</source>
        <translation>The user is locked. Try again in %1 min.</translation>
    </message>
    <message>
        <source>Auto-Login</source>
        <translation>Auto sign-in</translation>
    </message>
    <message>
        <source>ForgotPassword</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>%1AccountUserName</source>
        <translation>%1 account user name</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::PasswordProtectionPage</name>
    <message>
        <source>Login</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>1YouFathersFirstName</source>
        <translation>Your father's first name</translation>
    </message>
    <message>
        <source>2YouMothersFirstName</source>
        <translation>Your mother's first name</translation>
    </message>
    <message>
        <source>3YourFavoriteTeachersFirstNameInSeniorHighSchool</source>
        <translation>Favourite teacher (senior high)</translation>
    </message>
    <message>
        <source>4YourFavoriteTeachersFirstNameInJuniorHighSchool</source>
        <translation>Favourite teacher (junior high)</translation>
    </message>
    <message>
        <source>5TheNameOfTheRoommateYouMostFamiliarWith</source>
        <translation>Roommate you knew best</translation>
    </message>
    <message>
        <source>6WhoInfluencesYouMost</source>
        <translation>Who influenced you most</translation>
    </message>
    <message>
        <source>7YourFavoriteCelebritysFullName</source>
        <translation>Favourite celebrity's full name</translation>
    </message>
    <message>
        <source>8YourFavoriteAutomobileBrand</source>
        <translation>Your favourite car brand</translation>
    </message>
    <message>
        <source>9YourFavoriteGame</source>
        <translation>Your favourite game</translation>
    </message>
    <message>
        <source>10YourFavoriteBook</source>
        <translation>Your favourite book</translation>
    </message>
    <message>
        <source>11YourFavoriteColor</source>
        <translation>Your favourite colour</translation>
    </message>
    <message>
        <source>12YourFavoriteMovie</source>
        <translation>Your favourite film</translation>
    </message>
    <message>
        <source>13YourFavoriteFlower</source>
        <translation>Your favourite flower</translation>
    </message>
    <message>
        <source>14TheBrandOfYourFirstMobilePhone</source>
        <translation>Your first mobile phone's brand</translation>
    </message>
    <message>
        <source>15TheDestinationOfYourFirstFlight</source>
        <translation>Where your first flight went</translation>
    </message>
    <message>
        <source>YourAnswer</source>
        <translation>Your answer</translation>
    </message>
    <message>
        <source>WrongAnswerToSecurityQuestion</source>
        <translation>Wrong answer to a security question.</translation>
    </message>
    <message>
        <source>Set Password Question</source>
        <translation>Security questions</translation>
    </message>
    <message>
        <source>PleaseSetTheSecurityProblem</source>
        <translation>Please set the security questions.</translation>
    </message>
    <message>
        <source>FrogotPassword</source>
        <translation>Forgot password</translation>
    </message>
    <message>
        <source>PleaseAnswerTheSecurityQuestions</source>
        <translation>Please answer the security questions.</translation>
    </message>
    <message>
        <source>TheSecurityQuestionsCannotBeSame</source>
        <translation>The security questions must differ.</translation>
    </message>
    <message>
        <source>AnswerCannotBeEmpty</source>
        <translation>The answer cannot be empty.</translation>
    </message>
    <message>
        <source>AnswerLengthRule</source>
        <translation>An answer has at most 128 characters.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::PasswordTip</name>
    <message>
        <source>ValidPasswordRange8-16</source>
        <translation>8 to 128 characters</translation>
    </message>
    <message>
        <source>ThePasswordCannotConpAdgTJOB</source>
        <translation>Must not contain the user name or its reverse</translation>
    </message>
    <message>
        <source>YouCanUseACombinationOfNumbersLowercaseUppercaseAndSpecialCharacterForYourPasswordWithAtLeastTwoKindsOfThemContained</source>
        <translation>Two kinds or more: digits, lower case, upper case, symbols</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::RegisteredLocalAccountPage</name>
    <message>
        <source>NextStep</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>PleaseEnterAUserNameGbGIvbfd</source>
        <translation>Please enter a user name</translation>
    </message>
    <message>
        <source>PleaseEnteBsbueHdw</source>
        <translation>Please enter a password</translation>
    </message>
    <message>
        <source>PleaseEnterYourPasswordAgain</source>
        <translation>Repeat the password</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>ToResetYourPassword</source>
        <translation>Reset password</translation>
    </message>
    <message>
        <source>InValid</source>
        <translation>Invalid</translation>
    </message>
    <message>
        <source>Weak</source>
        <translation>Weak</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Strong</translation>
    </message>
    <message>
        <source>TheUserNameCannotBeEmpty</source>
        <translation>The user name cannot be empty.</translation>
    </message>
    <message>
        <source>ThePasswordCannotBeEmptyM3XP9R0P</source>
        <translation>The password cannot be empty.</translation>
    </message>
    <message>
        <source>TheConfirmPasswordIsRequired</source>
        <translation>Please confirm the password.</translation>
    </message>
    <message>
        <source>TheTwoPassBauIGeHe</source>
        <translation>The two passwords do not match.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::SkinMenu</name>
    <message>
        <source>BlackredSkin</source>
        <translation>Black-red skin</translation>
    </message>
    <message>
        <source>WhiteRedSkin</source>
        <translation>White-red skin</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::SystemMenu</name>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>FileStoragePath</source>
        <translation>File storage folder</translation>
    </message>
    <message>
        <source>ClientVersion</source>
        <translation>Client version</translation>
    </message>
    <message>
        <source>SoftWareLicenses</source>
        <translation>Software licences</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::UpgradePage</name>
    <message>
        <source>NewVersionFoundNewUpMCqhxxtG</source>
        <translation>New version found: </translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>IgnoreThisVersion</source>
        <translation>Skip this version</translation>
    </message>
    <message>
        <source>TemporarilyNotToUpgrade</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>OnlineUpdate</source>
        <translation>Online update</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>CloseWillExitTheCliekIFHeNgO</source>
        <translation>This update is required. Closing it exits the client. Continue?</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::UpgradingPage</name>
    <message>
        <source>Upgrading</source>
        <translation>Updating</translation>
    </message>
    <message>
        <source>RestartLaterQ9GOX703</source>
        <translation>Restart later</translation>
    </message>
    <message>
        <source>ImmediatelyRestart</source>
        <translation>Restart now</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::VersionDialog</name>
    <message>
        <source>currentVersion</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>Camlet</source>
        <translation>Camlet</translation>
    </message>
    <message>
        <source>Vistro</source>
        <translation>Vistro</translation>
    </message>
</context>
<context>
    <name>basalt::ErrorInfoMgr</name>
    <message>
        <source>The update source could not be reached. Check the connection and try again.</source>
        <translation>The update source could not be reached. Check the connection and try again.</translation>
    </message>
    <message>
        <source>The update package is damaged or could not be unpacked.</source>
        <translation>The update package is damaged or could not be unpacked.</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>An unknown error occurred.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>The file could not be written.</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>The local database could not be opened or updated.</source>
        <translation>The local database could not be opened or updated.</translation>
    </message>
    <message>
        <source>Wrong user name or password. %1 attempt(s) left.</source>
        <translation>Wrong user name or password. %1 attempt(s) left.</translation>
    </message>
    <message>
        <source>The account is locked. Try again in %1 minute(s).</source>
        <translation>The account is locked. Try again in %1 minute(s).</translation>
    </message>
    <message>
        <source>An account with this user name exists already.</source>
        <translation>An account with this user name exists already.</translation>
    </message>
    <message>
        <source>There is no account with this user name.</source>
        <translation>There is no account with this user name.</translation>
    </message>
    <message>
        <source>Wrong answer to a security question. %1 attempt(s) left.</source>
        <translation>Wrong answer to a security question. %1 attempt(s) left.</translation>
    </message>
    <message>
        <source>Too many wrong answers. Try again in %1 minute(s).</source>
        <translation>Too many wrong answers. Try again in %1 minute(s).</translation>
    </message>
    <message>
        <source>Answer the security questions before resetting the password.</source>
        <translation>Answer the security questions before resetting the password.</translation>
    </message>
    <message>
        <source>An error occurred (code %1, %2).</source>
        <translation>An error occurred (code %1, %2).</translation>
    </message>
</context>
<context>
    <name>gantry::TipDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quillet::CPathFrame</name>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
</context>
<context>
    <name>SignOnWindow</name>
    <message>
        <source>Single sign-on</source>
        <translation>Single sign-on</translation>
    </message>
    <message>
        <source>Sign on</source>
        <translation>Sign on</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>qorsso::SignOnWindow</name>
    <message>
        <source>The desktop session has no account to sign on with.</source>
        <translation>The desktop session has no account to sign on with.</translation>
    </message>
    <message>
        <source>Sign on to Vistro as %1?</source>
        <translation>Sign on to Vistro as %1?</translation>
    </message>
</context>
</TS>
