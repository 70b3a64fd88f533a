<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AIParamFrame</name>
    <message>
        <source>AIParamFrame</source>
        <translation>Функции ИИ</translation>
    </message>
    <message>
        <source>Face Ae</source>
        <translation>Свет на лицах</translation>
    </message>
    <message>
        <source>LevelChange</source>
        <translation>Уровень</translation>
    </message>
    <message>
        <source>BestViewr</source>
        <translation>Лучший ракурс</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>1 человек</translation>
    </message>
    <message>
        <source>Sens</source>
        <translation>Чувств.</translation>
    </message>
    <message>
        <source>SpeakerFollow</source>
        <translation>Трекинг спикера</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>AudioParamFrame</name>
    <message>
        <source>AudioParamFrame</source>
        <translation>Настройки звука</translation>
    </message>
    <message>
        <source>SoundConfigurationAaxMFgYiLO</source>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Громкость</translation>
    </message>
    <message>
        <source>SmartNoiseReductionVBJyCOYtfI</source>
        <translation>Шумоподавление</translation>
    </message>
    <message>
        <source>Pickup pattern</source>
        <translation>Направленность</translation>
    </message>
    <message>
        <source>SpeakerSettings</source>
        <translation>Динамик</translation>
    </message>
    <message>
        <source>BJzhGyKMtWMKzgGcdD</source>
        <translation>Эхоподавление</translation>
    </message>
    <message>
        <source>AudioTest</source>
        <translation>Проверка звука</translation>
    </message>
    <message>
        <source>StartRecording</source>
        <translation>Начать запись</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Прослушать</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>BeautifulTypeParamFrame</name>
    <message>
        <source>BeautifulTypeParamFrame</source>
        <translation>Форма лица</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>BeautyMakeUpParamFrame</name>
    <message>
        <source>BeautyMakeUpParamFrame</source>
        <translation>Макияж</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Уровень</translation>
    </message>
</context>
<context>
    <name>BeautyParamFrame</name>
    <message>
        <source>BeautyParamFrame</source>
        <translation>Кожа</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>BeautySelectBtn</name>
    <message>
        <source>BeautySelectBtn</source>
        <translation>Стиль</translation>
    </message>
</context>
<context>
    <name>CChaseWidget</name>
    <message>
        <source>CChaseWidget</source>
        <translation>Подождите</translation>
    </message>
</context>
<context>
    <name>CamCtrlParamFrame</name>
    <message>
        <source>CamCtrlParamFrame</source>
        <translation>Управление камерой</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>Прочее</translation>
    </message>
    <message>
        <source>TheZoomBonogHti</source>
        <translation>Зум</translation>
    </message>
    <message>
        <source>PTControl</source>
        <translation>Поворот и наклон</translation>
    </message>
    <message>
        <source>RightLeft</source>
        <translation>Влево / вправо</translation>
    </message>
    <message>
        <source>UpDown</source>
        <translation>Вверх / вниз</translation>
    </message>
    <message>
        <source>FocusingOnThe</source>
        <translation>Фокусировка</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Фокус</translation>
    </message>
    <message>
        <source>FocusSenvensitivy</source>
        <translation>Чувствительность фокуса</translation>
    </message>
    <message>
        <source>Ae</source>
        <translation>Экспозиция</translation>
    </message>
    <message>
        <source>ShutterLimit</source>
        <translation>Предел выдержки</translation>
    </message>
    <message>
        <source>Mirror</source>
        <translation>Зеркало</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>CamMaintainFrame</name>
    <message>
        <source>CamMaintainFrame</source>
        <translation>Обслуживание камеры</translation>
    </message>
    <message>
        <source>VersionInformation</source>
        <translation>Сведения о версии</translation>
    </message>
    <message>
        <source>TheVersionNumber</source>
        <translation>Версия прошивки</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <source>VID</source>
        <translation>VID</translation>
    </message>
    <message>
        <source>UpgradeVersion</source>
        <translation>Обновление прошивки</translation>
    </message>
    <message>
        <source>UpgradePackageemqwsbFC</source>
        <translation>Пакет обновления</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Обновить</translation>
    </message>
</context>
<context>
    <name>CompletedPageUI</name>
    <message>
        <source>MainWindowUI</source>
        <translation>Vistro</translation>
    </message>
    <message>
        <source>AlreadyTheLatestVersion</source>
        <translation>Прошивка обновлена</translation>
    </message>
    <message>
        <source>UpgradeFailedBQBDY5IP</source>
        <translation>Сбой обновления</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>CountDownWidget</name>
    <message>
        <source>CountDownWidget</source>
        <translation>Обратный отсчёт</translation>
    </message>
</context>
<context>
    <name>FaceBeautyBtnFrame</name>
    <message>
        <source>FaceBeautyBtnFrame</source>
        <translation>Улучшение</translation>
    </message>
</context>
<context>
    <name>FaceBeautyParamFrame</name>
    <message>
        <source>FaceBeautyParamFrame</source>
        <translation>Улучшение лица</translation>
    </message>
    <message>
        <source>Kestrel_Client.FaceBeauty.name</source>
        <translation>Улучшение лица</translation>
    </message>
</context>
<context>
    <name>FilterParamFrame</name>
    <message>
        <source>FilterParamFrame</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Уровень</translation>
    </message>
</context>
<context>
    <name>MessageTip</name>
    <message>
        <source>MessageTip</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>OpenFolder</source>
        <translation>Открыть папку</translation>
    </message>
</context>
<context>
    <name>NavigationUnit</name>
    <message>
        <source>NavigationUnit</source>
        <translation>Пункт навигации</translation>
    </message>
</context>
<context>
    <name>PicParamFrame</name>
    <message>
        <source>PicParamFrame</source>
        <translation>Настройки изображения</translation>
    </message>
    <message>
        <source>WhiteBalance</source>
        <translation>Баланс белого</translation>
    </message>
    <message>
        <source>HnjoOWxnlcRxPhgjas</source>
        <translation>Калибровка</translation>
    </message>
    <message>
        <source>TheCalibration</source>
        <translation>Начать</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>ColorGamutRangeKNmcDKMrtR</source>
        <translation>Цветовой охват</translation>
    </message>
    <message>
        <source>ImageSchema</source>
        <translation>Режим изображения</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Яркость</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Контраст</translation>
    </message>
    <message>
        <source>DefinitionMode</source>
        <translation>Резкость</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>WDR</source>
        <translation>WDR</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>PreviewContainerFrame</name>
    <message>
        <source>PreviewContainerFrame</source>
        <translation>Просмотр</translation>
    </message>
</context>
<context>
    <name>PreviewParamFrame</name>
    <message>
        <source>PreviewParamFrame</source>
        <translation>Настройки видео</translation>
    </message>
    <message>
        <source>TheCameraM0A2ND0M</source>
        <translation>Камера</translation>
    </message>
    <message>
        <source>PreviewScreenConfiguration</source>
        <translation>Настройки просмотра</translation>
    </message>
    <message>
        <source>StreamType</source>
        <translation>Тип потока</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>FrameRate</source>
        <translation>Частота кадров</translation>
    </message>
    <message>
        <source>Anti-Flicker</source>
        <translation>Антимерцание</translation>
    </message>
</context>
<context>
    <name>PreviewWinBottom</name>
    <message>
        <source>PreviewWinBottom</source>
        <translation>Управление просмотром</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>Снимок</translation>
    </message>
    <message>
        <source>spin</source>
        <translation>Поворот</translation>
    </message>
</context>
<context>
    <name>PreviewWinTitle</name>
    <message>
        <source>PreviewWinTitle</source>
        <translation>Заголовок просмотра</translation>
    </message>
    <message>
        <source>CodeStreamFormatDYVSmZkwtLuC</source>
        <translation>Поток</translation>
    </message>
    <message>
        <source>ResolutionOSGzUYqToFxyKaOU</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>FrameRateFLpRwovXzIgqSzGp</source>
        <translation>Частота кадров</translation>
    </message>
</context>
<context>
    <name>PublicFaceWidget</name>
    <message>
        <source>PublicFaceWidget</source>
        <translation>Параметр лица</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Текст</translation>
    </message>
</context>
<context>
    <name>ScreenSplitBtnFrame</name>
    <message>
        <source>ScreenSplitBtnFrame</source>
        <translation>Раскладка</translation>
    </message>
</context>
<context>
    <name>SourceBtnFrame</name>
    <message>
        <source>SourceBtnFrame</source>
        <translation>Источники</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Источник</translation>
    </message>
</context>
<context>
    <name>TextSettingParamFrame</name>
    <message>
        <source>TextSettingParamFrame</source>
        <translation>Текст на экране</translation>
    </message>
    <message>
        <source>TextSetting</source>
        <translation>Текст на экране</translation>
    </message>
    <message>
        <source>ASvitsBoUpNKJOVVVr</source>
        <translation>Водяной знак</translation>
    </message>
    <message>
        <source>UpgradePackageemqwsbFC</source>
        <translation>Пакет обновления</translation>
    </message>
    <message>
        <source>Trans</source>
        <translation>Прозрачность</translation>
    </message>
    <message>
        <source>TextOverlay</source>
        <translation>Наложение текста</translation>
    </message>
    <message>
        <source>TextContent</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>TipInfoFrame</name>
    <message>
        <source>TipInfoFrame</source>
        <translation>Справка</translation>
    </message>
</context>
<context>
    <name>UiSliderLineEditClass</name>
    <message>
        <source>Form</source>
        <translation>Ползунок</translation>
    </message>
</context>
<context>
    <name>UpgradeWidget</name>
    <message>
        <source>MainWindowUI</source>
        <translation>Vistro</translation>
    </message>
</context>
<context>
    <name>WebCamCentralFrame</name>
    <message>
        <source>WebCamCentralFrame</source>
        <translation>Камера</translation>
    </message>
</context>
<context>
    <name>WebCamMainFrame</name>
    <message>
        <source>WebCamMainFrame</source>
        <translation>Камера</translation>
    </message>
</context>
<context>
    <name>camwise::AIParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>Kestrel_Client.FaceAE.msg</source>
        <translation>Подстраивает экспозицию, чтобы лица были хорошо освещены.</translation>
    </message>
    <message>
        <source>Kestrel_Client.BestView.msg</source>
        <translation>Автоматически кадрирует изображение по людям в комнате.</translation>
    </message>
    <message>
        <source>Kestrel_Client.SpeakerFollow.msg</source>
        <translation>Камера следует за тем, кто говорит.</translation>
    </message>
</context>
<context>
    <name>camwise::AudioParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>SetVolumnFailed</source>
        <translation>Не удалось установить громкость.</translation>
    </message>
    <message>
        <source>StartRecording</source>
        <translation>Начать запись</translation>
    </message>
    <message>
        <source>StopRecording</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Прослушать</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>PleaseSelectMax</source>
        <translation>Выберите микрофон.</translation>
    </message>
    <message>
        <source>setAudioParamFalied</source>
        <translation>Не удалось задать формат микрофона.</translation>
    </message>
    <message>
        <source>AudioRecordFinish</source>
        <translation>Тестовая запись завершена</translation>
    </message>
    <message>
        <source>StartRecordingFailed</source>
        <translation>Не удалось начать тестовую запись.</translation>
    </message>
    <message>
        <source>PleaseSelectSpeaking</source>
        <translation>Выберите динамик.</translation>
    </message>
    <message>
        <source>CreateHandleFailed</source>
        <translation>Не удалось открыть динамик.</translation>
    </message>
    <message>
        <source>AudioParamFailed</source>
        <translation>Формат записи не поддерживается.</translation>
    </message>
    <message>
        <source>OpenStreamFailed</source>
        <translation>Не удалось начать воспроизведение.</translation>
    </message>
    <message>
        <source>registerDecodeDataCallBackFailed</source>
        <translation>Не удалось начать воспроизведение.</translation>
    </message>
    <message>
        <source>startPlayFailed</source>
        <translation>Не удалось начать воспроизведение.</translation>
    </message>
    <message>
        <source>AudioPlayFinish</source>
        <translation>Воспроизведение завершено</translation>
    </message>
    <message>
        <source>StopPlayFailed</source>
        <translation>Не удалось остановить воспроизведение.</translation>
    </message>
    <message>
        <source>ToPickUpnXxogApGb</source>
        <translation>Всенаправленный</translation>
    </message>
    <message>
        <source>DirectionalSoundPickUpPAeaTe</source>
        <translation>Направленный</translation>
    </message>
    <message>
        <source>DiskFullTestRecordingStopped</source>
        <translation>Диск заполнен: тестовая запись на странице звука остановлена, сохранено %1.</translation>
    </message>
    <message>
        <source>DiskTooFullToTest</source>
        <translation>Недостаточно места в %1 для тестовой записи: свободно %2. Освободите место на этом диске.</translation>
    </message>
</context>
<context>
    <name>camwise::BeautifulTypeParamFrame</name>
    <message>
        <source>FaceThin</source>
        <translation>Худое лицо</translation>
    </message>
    <message>
        <source>CheekV</source>
        <translation>V-форма</translation>
    </message>
    <message>
        <source>CheekNarrow</source>
        <translation>Узкое лицо</translation>
    </message>
    <message>
        <source>CheekBones</source>
        <translation>Скулы</translation>
    </message>
    <message>
        <source>LowerJaw</source>
        <translation>Подбородок</translation>
    </message>
    <message>
        <source>BigEye</source>
        <translation>Глаза</translation>
    </message>
    <message>
        <source>EyeCircle</source>
        <translation>Округлость</translation>
    </message>
    <message>
        <source>ThinNose</source>
        <translation>Тонкий нос</translation>
    </message>
    <message>
        <source>LongNose</source>
        <translation>Длина носа</translation>
    </message>
    <message>
        <source>mouth</source>
        <translation>Рот</translation>
    </message>
    <message>
        <source>Smile</source>
        <translation>Улыбка</translation>
    </message>
</context>
<context>
    <name>camwise::BeautyMakeUpParamFrame</name>
    <message>
        <source>Remover</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>PeachFlower</source>
        <translation>Цветок персика</translation>
    </message>
    <message>
        <source>NextDoor</source>
        <translation>Соседка</translation>
    </message>
    <message>
        <source>Punk</source>
        <translation>Панк</translation>
    </message>
    <message>
        <source>MapleLeaf</source>
        <translation>Кленовый лист</translation>
    </message>
    <message>
        <source>Retro</source>
        <translation>Ретро</translation>
    </message>
    <message>
        <source>KoiFish</source>
        <translation>Кои</translation>
    </message>
    <message>
        <source>Plum</source>
        <translation>Слива</translation>
    </message>
    <message>
        <source>Sweet</source>
        <translation>Нежный</translation>
    </message>
    <message>
        <source>RedTea</source>
        <translation>Красный чай</translation>
    </message>
    <message>
        <source>Winter</source>
        <translation>Зима</translation>
    </message>
    <message>
        <source>MakeUpPersonal</source>
        <translation>Бойфренд</translation>
    </message>
    <message>
        <source>Cream</source>
        <translation>Кремовый</translation>
    </message>
    <message>
        <source>Clean</source>
        <translation>Чистый</translation>
    </message>
    <message>
        <source>GrapeFruit</source>
        <translation>Грейпфрут</translation>
    </message>
</context>
<context>
    <name>camwise::BeautyParamFrame</name>
    <message>
        <source>Buff</source>
        <translation>Сглаживание</translation>
    </message>
    <message>
        <source>Whiten</source>
        <translation>Осветление кожи</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Румянец</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Чёткость</translation>
    </message>
    <message>
        <source>EyeBrighten</source>
        <translation>Яркие глаза</translation>
    </message>
    <message>
        <source>ToothWhiten</source>
        <translation>Белые зубы</translation>
    </message>
    <message>
        <source>removePouch</source>
        <translation>Мешки под глазами</translation>
    </message>
    <message>
        <source>removeNasolabial</source>
        <translation>Носогубные складки</translation>
    </message>
</context>
<context>
    <name>camwise::CamCtrlParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>Vertical91HTVVPQ</source>
        <translation>По вертикали</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Центр</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>TheLevelOf</source>
        <translation>По горизонтали</translation>
    </message>
</context>
<context>
    <name>camwise::CamMaintainFrame</name>
    <message>
        <source>PleaseSelectTheFile</source>
        <translation>Выберите пакет обновления.</translation>
    </message>
</context>
<context>
    <name>camwise::CountDownWidget</name>
    <message>
        <source>Calibrating...</source>
        <translation>Калибровка...</translation>
    </message>
</context>
<context>
    <name>camwise::FaceBeautyBtnFrame</name>
    <message>
        <source>Beauty</source>
        <translation>Кожа</translation>
    </message>
    <message>
        <source>BeautifulType</source>
        <translation>Форма лица</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Makeup</source>
        <translation>Макияж</translation>
    </message>
</context>
<context>
    <name>camwise::FaceBeautyParamFrame</name>
    <message>
        <source>Kestrel_Client.EnableFaceBeauty.msg</source>
        <translation>С улучшением лица разрешение просмотра не выше 1920 x 1080.</translation>
    </message>
</context>
<context>
    <name>camwise::FilterParamFrame</name>
    <message>
        <source>Original</source>
        <translation>Оригинал</translation>
    </message>
    <message>
        <source>BrightWhite</source>
        <translation>Яркий</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Розовый</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Особый</translation>
    </message>
    <message>
        <source>Fairskin</source>
        <translation>Светлая кожа</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Холодный</translation>
    </message>
    <message>
        <source>Peach</source>
        <translation>Персик</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Тёплый</translation>
    </message>
    <message>
        <source>Fresh</source>
        <translation>Свежий</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Серый</translation>
    </message>
    <message>
        <source>Natural</source>
        <translation>Естественный</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Солнечный</translation>
    </message>
</context>
<context>
    <name>camwise::NavigationUnit</name>
    <message>
        <source>NSzEThehjTObonzJqN</source>
        <translation>Настройки видео</translation>
    </message>
    <message>
        <source>UkTXvSdbjpxAggkUQD</source>
        <translation>Настройки звука</translation>
    </message>
    <message>
        <source>CAdvtisementConfig</source>
        <translation>Настройки изображения</translation>
    </message>
    <message>
        <source>GYilVwIcOvvHDNmTNu</source>
        <translation>Управление камерой</translation>
    </message>
    <message>
        <source>PLMaXZZNuAuYbxtXQK</source>
        <translation>Обслуживание камеры</translation>
    </message>
    <message>
        <source>textSetting</source>
        <translation>Текст на экране</translation>
    </message>
    <message>
        <source>AIFace</source>
        <translation>Функции ИИ</translation>
    </message>
    <message>
        <source>FaceBeauty</source>
        <translation>Улучшение лица</translation>
    </message>
</context>
<context>
    <name>camwise::PicParamFrame</name>
    <message>
        <source>WpAmEMZYTITEIxKzZO</source>
        <translation>Направьте камеру на белый лист и запустите калибровку.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Стандартный</translation>
    </message>
    <message>
        <source>SYdGebNXTJbLOPtetN</source>
        <translation>Яркий</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>Мягкий</translation>
    </message>
    <message>
        <source>BacklightFENRVOXR</source>
        <translation>Против света</translation>
    </message>
    <message>
        <source>WarmLight</source>
        <translation>Тёплый свет</translation>
    </message>
    <message>
        <source>NaturalLight</source>
        <translation>Естественный свет</translation>
    </message>
    <message>
        <source>FluorescentLight</source>
        <translation>Лампа дневного света</translation>
    </message>
    <message>
        <source>NarrowColorTemperature</source>
        <translation>Узкий диапазон температур</translation>
    </message>
    <message>
        <source>WideColorTemperature</source>
        <translation>Широкий диапазон температур</translation>
    </message>
    <message>
        <source>IncandescentLight</source>
        <translation>Лампа накаливания</translation>
    </message>
    <message>
        <source>CalibrationFailure</source>
        <translation>Калибровка не удалась</translation>
    </message>
    <message>
        <source>SuccessfulCalibration</source>
        <translation>Калибровка выполнена</translation>
    </message>
</context>
<context>
    <name>camwise::MessageTip</name>
    <message>
        <source>FolderCannotBeOpened:%1</source>
        <translation>Здесь нет программы, которая открывает папки. Файлы находятся в %1.</translation>
    </message>
    <message numerus="yes">
        <source>RoomBytes:%n</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байта</numerusform>
            <numerusform>%n байт</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>camwise::PreviewContainerFrame</name>
    <message>
        <source>CaptureSucceeded</source>
        <translation>Снимок сохранён</translation>
    </message>
    <message>
        <source>CaptureFailed</source>
        <translation>Не удалось сделать снимок</translation>
    </message>
    <message>
        <source>UnsupportedStreamType</source>
        <translation>Этот тип потока нельзя записать</translation>
    </message>
    <message>
        <source>RecodeSucceeded</source>
        <translation>Запись сохранена</translation>
    </message>
    <message>
        <source>RecodeFailed</source>
        <translation>Сбой записи</translation>
    </message>
    <message>
        <source>DiskTooFullToStart</source>
        <translation>Недостаточно места в %1: свободно %2. Освободите место или выберите другую папку для хранения.</translation>
    </message>
    <message>
        <source>DiskFullCameraRecordingStopped</source>
        <translation>Диск заполнен: запись камеры %1 остановлена, сохранено %2.</translation>
    </message>
    <message>
        <source>RecordingRepaired</source>
        <translation>Прерванная запись восстановлена: %1.</translation>
    </message>
    <message>
        <source>RecordingRepairedWithLength</source>
        <translation>Прерванная запись восстановлена: %1 (%2).</translation>
    </message>
    <message>
        <source>RecordingLeftNoRoom</source>
        <translation>Прерванную запись не удалось восстановить из-за нехватки места: %1. Освободите на её диске не менее %2; она будет восстановлена при следующем запуске.</translation>
    </message>
    <message>
        <source>RecordingLeftNoRoomUnknown</source>
        <translation>Прерванную запись не удалось восстановить из-за нехватки места: %1. Освободите место на её диске; она будет восстановлена при следующем запуске.</translation>
    </message>
    <message>
        <source>RecordingLeftDamaged</source>
        <translation>Прерванная запись повреждена и оставлена как есть: %1.</translation>
    </message>
    <message>
        <source>RecordingLeftFailed</source>
        <translation>Прерванную запись сейчас не удалось восстановить: %1 (%2). Она оставлена как есть; попытка будет повторена при следующем запуске.</translation>
    </message>
    <message>
        <source>LengthUnderASecond</source>
        <translation>меньше секунды</translation>
    </message>
    <message>
        <source>RecordingRepairedSkipped</source>
        <translation>Прерванная запись восстановлена в обход повреждения: %1. Повреждено %2 данных; кадры на этом участке пропущены.</translation>
    </message>
    <message>
        <source>RecordingRepairedSkippedWithLength</source>
        <translation>Прерванная запись восстановлена в обход повреждения: %1 (%2). Повреждено %3 данных; кадры на этом участке пропущены.</translation>
    </message>
    <message>
        <source>RecordingRepairedKept</source>
        <translation>Прерванная запись восстановлена: %1. В ней осталось %2 повреждённых данных; ни один кадр не потерян.</translation>
    </message>
    <message>
        <source>RecordingRepairedKeptWithLength</source>
        <translation>Прерванная запись восстановлена: %1 (%2). В ней осталось %3 повреждённых данных; ни один кадр не потерян.</translation>
    </message>
    <message>
        <source>RecordingLeftFailedUnknown</source>
        <translation>Прерванную запись сейчас не удалось восстановить: %1. Она оставлена как есть; попытка будет повторена при следующем запуске.</translation>
    </message>
    <message numerus="yes">
        <source>MoreRecordings:%n</source>
        <translation>
            <numerusform>ещё %n</numerusform>
            <numerusform>ещё %n</numerusform>
            <numerusform>ещё %n</numerusform>
        </translation>
    </message>
    <message>
        <source>RecordingsLeftNoRoom</source>
        <translation>Прерванные записи не удалось восстановить из-за нехватки места: %1. Освободите на их диске не менее %2; они будут восстановлены при следующем запуске.</translation>
    </message>
    <message>
        <source>RecordingsLeftNoRoomUnknown</source>
        <translation>Прерванные записи не удалось восстановить из-за нехватки места: %1. Освободите место на их диске; они будут восстановлены при следующем запуске.</translation>
    </message>
    <message>
        <source>CaptureCutShort</source>
        <translation>Снимок %1 не удалось записать целиком: записанное сохранено, может быть видна только его верхняя часть.</translation>
    </message>
    <message>
        <source>CaptureCutShortDiskFull</source>
        <translation>Диск заполнен: снимок %1 сохранён не полностью; может быть видна только его верхняя часть.</translation>
    </message>
    <message>
        <source>RecordingLeftLink</source>
        <translation>Прерванную запись нельзя восстановить: на месте %1 находится символическая ссылка. Ссылка оставлена без изменений.</translation>
    </message>
    <message>
        <source>RecordingLeftFolder</source>
        <translation>Прерванную запись нельзя восстановить: на месте %1 находится папка. Папка оставлена без изменений.</translation>
    </message>
    <message>
        <source>RecordingLeftFifo</source>
        <translation>Прерванную запись нельзя восстановить: на месте %1 находится именованный канал (FIFO). Он оставлен без изменений.</translation>
    </message>
    <message>
        <source>RecordingLeftNotAFile</source>
        <translation>Прерванную запись нельзя восстановить: на месте %1 находится не файл (сокет или устройство). Он оставлен без изменений.</translation>
    </message>
    <message>
        <source>FileErrorIo</source>
        <translation>ошибка чтения или записи диска</translation>
    </message>
    <message>
        <source>FileErrorAccess</source>
        <translation>нет прав доступа</translation>
    </message>
    <message>
        <source>FileErrorReadOnly</source>
        <translation>диск доступен только для чтения</translation>
    </message>
    <message>
        <source>FileErrorNoRoom</source>
        <translation>диск заполнен</translation>
    </message>
    <message>
        <source>FileErrorNumber:%1</source>
        <translation>системная ошибка %1</translation>
    </message>
</context>
<context>
    <name>camwise::PreviewParamFrame</name>
    <message>
        <source>ParameterSettingFailqRgoXTrK</source>
        <translation>Не удалось применить настройку.</translation>
    </message>
    <message>
        <source>TheDeviceHasBeenPrevIYkgkzp</source>
        <translation>Камера занята в другом окне</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Подождите...</translation>
    </message>
    <message>
        <source>PreviewScreenConfiguration</source>
        <translation>Настройки просмотра</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>PSystem</source>
        <translation>50 Гц (PAL)</translation>
    </message>
    <message>
        <source>NSystem</source>
        <translation>60 Гц (NTSC)</translation>
    </message>
    <message>
        <source>IfTheFrameRateOfTheCcCsHJRwJ</source>
        <translation>Если при слабом свете падает частота кадров, выберите режим антимерцания по частоте вашей электросети.</translation>
    </message>
    <message>
        <source>LiveViewFailed</source>
        <translation>Не удалось запустить просмотр.</translation>
    </message>
    <message>
        <source>FaceBeautyMode:%1%2</source>
        <translation>С улучшением лица разрешение не выше %1 x %2.</translation>
    </message>
</context>
<context>
    <name>camwise::TextSettingParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Подождите...</translation>
    </message>
</context>
<context>
    <name>camwise::UpgradeWidget</name>
    <message>
        <source>UpdatedToTheLatestVetsWTwIMr</source>
        <translation>Прошивка обновлена до последней версии.</translation>
    </message>
    <message>
        <source>NoDeviceAvailable</source>
        <translation>Нет доступной камеры.</translation>
    </message>
    <message>
        <source>InitializationFailed</source>
        <translation>Не удалось подготовить обновление.</translation>
    </message>
    <message>
        <source>UpgradeFailed</source>
        <translation>Не удалось записать прошивку.</translation>
    </message>
    <message>
        <source>NoAvailableDeviceToFroceBurner</source>
        <translation>Нет камеры для принудительного обновления.</translation>
    </message>
    <message>
        <source>DeviceNotCompare</source>
        <translation>Пакет не подходит для этой камеры.</translation>
    </message>
    <message>
        <source>FileFormatError</source>
        <translation>Недопустимый пакет обновления.</translation>
    </message>
    <message>
        <source>DeviceTimeoutjhGjmgts</source>
        <translation>Камера не ответила вовремя.</translation>
    </message>
    <message>
        <source>InTheUpgrade096N7IFH</source>
        <translation>Обновление прошивки...</translation>
    </message>
</context>
<context>
    <name>camwise::WebCamCentralFrame</name>
    <message>
        <source>SaveSuccessful</source>
        <translation>Сохранено</translation>
    </message>
    <message>
        <source>SaveFailed</source>
        <translation>Не удалось сохранить</translation>
    </message>
</context>
</TS>
