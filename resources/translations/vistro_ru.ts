<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutDialog</name>
    <message>
        <source>AboutDialog</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>ToolName</source>
        <translation>Vistro</translation>
    </message>
    <message>
        <source>Veris</source>
        <translation>Версия</translation>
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
        <translation>Заголовок</translation>
    </message>
</context>
<context>
    <name>FileSaveDialog</name>
    <message>
        <source>FileSaveDialog</source>
        <translation>Папка для файлов</translation>
    </message>
    <message>
        <source>FilePath</source>
        <translation>Папка для файлов</translation>
    </message>
    <message>
        <source>OpenFilePath</source>
        <translation>Сохранять снимки и записи в</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>LoggingInPage</name>
    <message>
        <source>LoggingInPage</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>LoginPleaseWaitAMoment</source>
        <translation>Выполняется вход, подождите...</translation>
    </message>
</context>
<context>
    <name>LoginMainPage</name>
    <message>
        <source>LoginMainPage</source>
        <translation>Вход</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>LoginPage</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Welcome</source>
        <translation>Здравствуйте</translation>
    </message>
    <message>
        <source>Chinese Simple</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Local User</source>
        <translation>Локальный пользователь</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>OA User</source>
        <translation>Пользователь OA</translation>
    </message>
</context>
<context>
    <name>PasswordProtectionPage</name>
    <message>
        <source>PasswordProtectionPage</source>
        <translation>Защитные вопросы</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Регистрация</translation>
    </message>
</context>
<context>
    <name>PasswordTip</name>
    <message>
        <source>PasswordTip</source>
        <translation>Требования к паролю</translation>
    </message>
</context>
<context>
    <name>RegisteredLocalAccountPage</name>
    <message>
        <source>RegisteredLocalAccountPage</source>
        <translation>Регистрация локальной учётной записи</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>ConfirmPassword</source>
        <translation>Подтверждение пароля</translation>
    </message>
</context>
<context>
    <name>UpgradePage</name>
    <message>
        <source>UpgradePage</source>
        <translation>Онлайн-обновление</translation>
    </message>
</context>
<context>
    <name>UpgradingPage</name>
    <message>
        <source>UpgradingPage</source>
        <translation>Обновление</translation>
    </message>
</context>
<context>
    <name>VersionDialog</name>
    <message>
        <source>VersionDialog</source>
        <translation>Версия клиента</translation>
    </message>
    <message>
        <source>ClientVersion</source>
        <translation>Версия клиента</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::AboutDialog</name>
    <message>
        <source>CheckTheUpgrade</source>
        <translation>Проверить обновления</translation>
    </message>
    <message>
        <source>AlreadyTheLatestVersion</source>
        <translation>Установлена последняя версия</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::Application</name>
    <message>
        <source>DisplayResolutionIsLowerThan1024X768ContinueToRunTheClient</source>
        <translation>Разрешение экрана ниже 1024 x 768. Всё равно запустить клиент?</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтвердить</translation>
    </message>
    <message>
        <source>UndoMerge</source>
        <translation>Отмена</translation>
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
        <translation>Подтвердить</translation>
    </message>
    <message>
        <source>UndoMerge</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Successful</source>
        <translation>Успешно</translation>
    </message>
    <message>
        <source>ErrorAWHJRPNI</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>WarningI311LBFC</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Сведения</translation>
    </message>
    <message>
        <source>ConfirmSoftwareExitFBlNVvTo</source>
        <translation>Выйти из программы?</translation>
    </message>
    <message>
        <source>DownloadFailed</source>
        <translation>Не удалось загрузить</translation>
    </message>
    <message>
        <source>DecompressingFileFailed</source>
        <translation>Не удалось распаковать пакет обновления.</translation>
    </message>
    <message>
        <source>NetworkAnomalies</source>
        <translation>Сеть недоступна.</translation>
    </message>
    <message>
        <source>AnUnknownError</source>
        <translation>Произошла неизвестная ошибка.</translation>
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
        <translation>Отключить автовход</translation>
    </message>
    <message>
        <source>EnableAuto-login</source>
        <translation>Включить автовход</translation>
    </message>
    <message>
        <source>OpeningTheOpenSourceZtrbPwwO</source>
        <translation>Не удалось открыть лицензию.</translation>
    </message>
    <message>
        <source>LicenceCannotBeOpened:%1</source>
        <translation>Здесь нет программы, которая открывает лицензию. Она находится в %1.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::FileSaveDialog</name>
    <message>
        <source>FilePath</source>
        <translation>Папка для файлов</translation>
    </message>
    <message>
        <source>TheStorageFolderIsEmpty</source>
        <translation>Выберите папку для файлов.</translation>
    </message>
    <message>
        <source>TheStorageFolderDoesNotExist</source>
        <translation>Папка для файлов не существует.</translation>
    </message>
    <message>
        <source>TheStorageFolderIsNotWritable</source>
        <translation>В папку для файлов нельзя записывать.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::HelpMenu</name>
    <message>
        <source>UserManual</source>
        <translation>Руководство пользователя</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>OpenSourceSoftwareLicenses</source>
        <translation>Лицензии открытого ПО</translation>
    </message>
    <message>
        <source>TheUserManualaCFCBnJq</source>
        <translation>Руководство пользователя</translation>
    </message>
    <message>
        <source>TheUsersManualWasNothTAveGaC</source>
        <translation>Руководство пользователя не найдено.</translation>
    </message>
    <message>
        <source>OpeningTheOpenSourceZtrbPwwO</source>
        <translation>Не удалось открыть лицензию.</translation>
    </message>
    <message>
        <source>ManualCannotBeOpened:%1</source>
        <translation>Здесь нет программы, которая открывает руководство пользователя. Оно находится в %1.</translation>
    </message>
    <message>
        <source>LicencesCannotBeOpened:%1</source>
        <translation>Здесь нет программы, которая открывает лицензии. Они находятся в %1.</translation>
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
        <translation>Войти</translation>
    </message>
    <message>
        <source>TheUserNameCannotBeEmpty</source>
        <translation>Имя пользователя не может быть пустым.</translation>
    </message>
    <message>
        <source>ThePasswordCannotBeEmptyM3XP9R0P</source>
        <translation>Пароль не может быть пустым.</translation>
    </message>
    <message>
        <source>AuthenticationFailedUHBAqLwG</source>
        <translation>Ошибка проверки подлинности.</translation>
    </message>
    <message>
        <source>WrongUsernameOrPasswkBhumPqN</source>
        <translation>Неверное имя пользователя или пароль. Осталось попыток: %1.</translation>
    </message>
    <message>
        <source>TheUserIsLockedPleasdbRwHpWF</source>
        <translation>Пользователь заблокирован. Повторите попытку через %1 мин.</translation>
    </message>
    <message>
        <source>Auto-Login</source>
        <translation>Автовход</translation>
    </message>
    <message>
        <source>ForgotPassword</source>
        <translation>Забыли пароль?</translation>
    </message>
    <message>
        <source>UserName</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Регистрация</translation>
    </message>
    <message>
        <source>%1AccountUserName</source>
        <translation>Имя пользователя %1</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::PasswordProtectionPage</name>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>1YouFathersFirstName</source>
        <translation>Имя вашего отца</translation>
    </message>
    <message>
        <source>2YouMothersFirstName</source>
        <translation>Имя вашей матери</translation>
    </message>
    <message>
        <source>3YourFavoriteTeachersFirstNameInSeniorHighSchool</source>
        <translation>Учитель в старших классах</translation>
    </message>
    <message>
        <source>4YourFavoriteTeachersFirstNameInJuniorHighSchool</source>
        <translation>Учитель в средних классах</translation>
    </message>
    <message>
        <source>5TheNameOfTheRoommateYouMostFamiliarWith</source>
        <translation>Ближайший сосед по комнате</translation>
    </message>
    <message>
        <source>6WhoInfluencesYouMost</source>
        <translation>Кто больше всех на вас влиял</translation>
    </message>
    <message>
        <source>7YourFavoriteCelebritysFullName</source>
        <translation>Полное имя кумира</translation>
    </message>
    <message>
        <source>8YourFavoriteAutomobileBrand</source>
        <translation>Любимая марка автомобиля</translation>
    </message>
    <message>
        <source>9YourFavoriteGame</source>
        <translation>Ваша любимая игра</translation>
    </message>
    <message>
        <source>10YourFavoriteBook</source>
        <translation>Ваша любимая книга</translation>
    </message>
    <message>
        <source>11YourFavoriteColor</source>
        <translation>Ваш любимый цвет</translation>
    </message>
    <message>
        <source>12YourFavoriteMovie</source>
        <translation>Ваш любимый фильм</translation>
    </message>
    <message>
        <source>13YourFavoriteFlower</source>
        <translation>Ваш любимый цветок</translation>
    </message>
    <message>
        <source>14TheBrandOfYourFirstMobilePhone</source>
        <translation>Марка первого телефона</translation>
    </message>
    <message>
        <source>15TheDestinationOfYourFirstFlight</source>
        <translation>Куда вы летели в первый раз</translation>
    </message>
    <message>
        <source>YourAnswer</source>
        <translation>Ваш ответ</translation>
    </message>
    <message>
        <source>WrongAnswerToSecurityQuestion</source>
        <translation>Неверный ответ на защитный вопрос.</translation>
    </message>
    <message>
        <source>Set Password Question</source>
        <translation>Защитные вопросы</translation>
    </message>
    <message>
        <source>PleaseSetTheSecurityProblem</source>
        <translation>Задайте защитные вопросы.</translation>
    </message>
    <message>
        <source>FrogotPassword</source>
        <translation>Сброс пароля</translation>
    </message>
    <message>
        <source>PleaseAnswerTheSecurityQuestions</source>
        <translation>Ответьте на защитные вопросы.</translation>
    </message>
    <message>
        <source>TheSecurityQuestionsCannotBeSame</source>
        <translation>Защитные вопросы должны различаться.</translation>
    </message>
    <message>
        <source>AnswerCannotBeEmpty</source>
        <translation>Ответ не может быть пустым.</translation>
    </message>
    <message>
        <source>AnswerLengthRule</source>
        <translation>Ответ может содержать не более 128 символов.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::PasswordTip</name>
    <message>
        <source>ValidPasswordRange8-16</source>
        <translation>От 8 до 128 символов</translation>
    </message>
    <message>
        <source>ThePasswordCannotConpAdgTJOB</source>
        <translation>Без имени пользователя, в том числе задом наперёд</translation>
    </message>
    <message>
        <source>YouCanUseACombinationOfNumbersLowercaseUppercaseAndSpecialCharacterForYourPasswordWithAtLeastTwoKindsOfThemContained</source>
        <translation>Минимум два вида: цифры, строчные, прописные, символы</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::RegisteredLocalAccountPage</name>
    <message>
        <source>NextStep</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>PleaseEnterAUserNameGbGIvbfd</source>
        <translation>Введите имя пользователя</translation>
    </message>
    <message>
        <source>PleaseEnteBsbueHdw</source>
        <translation>Введите пароль</translation>
    </message>
    <message>
        <source>PleaseEnterYourPasswordAgain</source>
        <translation>Повторите пароль</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Регистрация</translation>
    </message>
    <message>
        <source>ToResetYourPassword</source>
        <translation>Сброс пароля</translation>
    </message>
    <message>
        <source>InValid</source>
        <translation>Недопустимый</translation>
    </message>
    <message>
        <source>Weak</source>
        <translation>Слабый</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Средний</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Надёжный</translation>
    </message>
    <message>
        <source>TheUserNameCannotBeEmpty</source>
        <translation>Имя пользователя не может быть пустым.</translation>
    </message>
    <message>
        <source>ThePasswordCannotBeEmptyM3XP9R0P</source>
        <translation>Пароль не может быть пустым.</translation>
    </message>
    <message>
        <source>TheConfirmPasswordIsRequired</source>
        <translation>Подтвердите пароль.</translation>
    </message>
    <message>
        <source>TheTwoPassBauIGeHe</source>
        <translation>Пароли не совпадают.</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::SkinMenu</name>
    <message>
        <source>BlackredSkin</source>
        <translation>Чёрно-красная тема</translation>
    </message>
    <message>
        <source>WhiteRedSkin</source>
        <translation>Бело-красная тема</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::SystemMenu</name>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>FileStoragePath</source>
        <translation>Папка для файлов</translation>
    </message>
    <message>
        <source>ClientVersion</source>
        <translation>Версия клиента</translation>
    </message>
    <message>
        <source>SoftWareLicenses</source>
        <translation>Лицензии ПО</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::UpgradePage</name>
    <message>
        <source>NewVersionFoundNewUpMCqhxxtG</source>
        <translation>Найдена новая версия: </translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>IgnoreThisVersion</source>
        <translation>Пропустить эту версию</translation>
    </message>
    <message>
        <source>TemporarilyNotToUpgrade</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>OnlineUpdate</source>
        <translation>Онлайн-обновление</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Уведомление</translation>
    </message>
    <message>
        <source>CloseWillExitTheCliekIFHeNgO</source>
        <translation>Это обязательное обновление. Если закрыть окно, клиент завершит работу. Продолжить?</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::UpgradingPage</name>
    <message>
        <source>Upgrading</source>
        <translation>Обновление</translation>
    </message>
    <message>
        <source>RestartLaterQ9GOX703</source>
        <translation>Перезапустить позже</translation>
    </message>
    <message>
        <source>ImmediatelyRestart</source>
        <translation>Перезапустить сейчас</translation>
    </message>
</context>
<context>
    <name>commontoolsfw::VersionDialog</name>
    <message>
        <source>currentVersion</source>
        <translation>Текущая версия</translation>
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
        <translation>Источник обновлений недоступен. Проверьте подключение и повторите попытку.</translation>
    </message>
    <message>
        <source>The update package is damaged or could not be unpacked.</source>
        <translation>Пакет обновления повреждён или не распаковывается.</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>Произошла неизвестная ошибка.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Не удалось записать файл.</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>Не удалось прочитать файл.</translation>
    </message>
    <message>
        <source>The local database could not be opened or updated.</source>
        <translation>Не удалось открыть или обновить локальную базу данных.</translation>
    </message>
    <message>
        <source>Wrong user name or password. %1 attempt(s) left.</source>
        <translation>Неверное имя пользователя или пароль. Осталось попыток: %1.</translation>
    </message>
    <message>
        <source>The account is locked. Try again in %1 minute(s).</source>
        <translation>Учётная запись заблокирована. Повторите попытку через %1 мин.</translation>
    </message>
    <message>
        <source>An account with this user name exists already.</source>
        <translation>Учётная запись с таким именем уже существует.</translation>
    </message>
    <message>
        <source>There is no account with this user name.</source>
        <translation>Учётной записи с таким именем нет.</translation>
    </message>
    <message>
        <source>Wrong answer to a security question. %1 attempt(s) left.</source>
        <translation>Неверный ответ на защитный вопрос. Осталось попыток: %1.</translation>
    </message>
    <message>
        <source>Too many wrong answers. Try again in %1 minute(s).</source>
        <translation>Слишком много неверных ответов. Повторите попытку через %1 мин.</translation>
    </message>
    <message>
        <source>Answer the security questions before resetting the password.</source>
        <translation>Перед сбросом пароля ответьте на защитные вопросы.</translation>
    </message>
    <message>
        <source>An error occurred (code %1, %2).</source>
        <translation>Произошла ошибка (код %1, %2).</translation>
    </message>
</context>
<context>
    <name>gantry::TipDialog</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>quillet::CPathFrame</name>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
</context>
<context>
    <name>SignOnWindow</name>
    <message>
        <source>Single sign-on</source>
        <translation>Единый вход</translation>
    </message>
    <message>
        <source>Sign on</source>
        <translation>Войти</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>qorsso::SignOnWindow</name>
    <message>
        <source>The desktop session has no account to sign on with.</source>
        <translation>В сеансе рабочего стола нет учётной записи для входа.</translation>
    </message>
    <message>
        <source>Sign on to Vistro as %1?</source>
        <translation>Войти в Vistro как %1?</translation>
    </message>
</context>
</TS>
