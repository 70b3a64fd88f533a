<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AIParamFrame</name>
    <message>
        <source>AIParamFrame</source>
        <translation>AI functions</translation>
    </message>
    <message>
        <source>Face Ae</source>
        <translation>Face exposure</translation>
    </message>
    <message>
        <source>LevelChange</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>BestViewr</source>
        <translation>Best view</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Single person</translation>
    </message>
    <message>
        <source>Sens</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>SpeakerFollow</source>
        <translation>Speaker tracking</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>AudioParamFrame</name>
    <message>
        <source>AudioParamFrame</source>
        <translation>Audio settings</translation>
    </message>
    <message>
        <source>SoundConfigurationAaxMFgYiLO</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>SmartNoiseReductionVBJyCOYtfI</source>
        <translation>Noise reduction</translation>
    </message>
    <message>
        <source>Pickup pattern</source>
        <translation>Pickup pattern</translation>
    </message>
    <message>
        <source>SpeakerSettings</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>BJzhGyKMtWMKzgGcdD</source>
        <translation>Echo cancellation</translation>
    </message>
    <message>
        <source>AudioTest</source>
        <translation>Audio test</translation>
    </message>
    <message>
        <source>StartRecording</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>BeautifulTypeParamFrame</name>
    <message>
        <source>BeautifulTypeParamFrame</source>
        <translation>Face shape</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>BeautyMakeUpParamFrame</name>
    <message>
        <source>BeautyMakeUpParamFrame</source>
        <translation>Make-up</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Level</translation>
    </message>
</context>
<context>
    <name>BeautyParamFrame</name>
    <message>
        <source>BeautyParamFrame</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>BeautySelectBtn</name>
    <message>
        <source>BeautySelectBtn</source>
        <translation>Style</translation>
    </message>
</context>
<context>
    <name>CChaseWidget</name>
    <message>
        <source>CChaseWidget</source>
        <translation>Please wait</translation>
    </message>
</context>
<context>
    <name>CamCtrlParamFrame</name>
    <message>
        <source>CamCtrlParamFrame</source>
        <translation>Camera control</translation>
    </message>
    <message>
        <source>Others</source>
        <translation>Others</translation>
    </message>
    <message>
        <source>TheZoomBonogHti</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>PTControl</source>
        <translation>Pan and tilt</translation>
    </message>
    <message>
        <source>RightLeft</source>
        <translation>Left / right</translation>
    </message>
    <message>
        <source>UpDown</source>
        <translation>Up / down</translation>
    </message>
    <message>
        <source>FocusingOnThe</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>FocusSenvensitivy</source>
        <translation>Focus sensitivity</translation>
    </message>
    <message>
        <source>Ae</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>ShutterLimit</source>
        <translation>Shutter limit</translation>
    </message>
    <message>
        <source>Mirror</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>CamMaintainFrame</name>
    <message>
        <source>CamMaintainFrame</source>
        <translation>Camera maintenance</translation>
    </message>
    <message>
        <source>VersionInformation</source>
        <translation>Version information</translation>
    </message>
    <message>
        <source>TheVersionNumber</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>SerialNumber</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>VID</source>
        <translation>VID</translation>
    </message>
    <message>
        <source>UpgradeVersion</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>UpgradePackageemqwsbFC</source>
        <translation>Update package</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Update</translation>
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
        <translation>Firmware updated</translation>
    </message>
    <message>
        <source>UpgradeFailedBQBDY5IP</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>CountDownWidget</name>
    <message>
        <source>CountDownWidget</source>
        <translation>Countdown</translation>
    </message>
</context>
<context>
    <name>FaceBeautyBtnFrame</name>
    <message>
        <source>FaceBeautyBtnFrame</source>
        <translation>Beautification</translation>
    </message>
</context>
<context>
    <name>FaceBeautyParamFrame</name>
    <message>
        <source>FaceBeautyParamFrame</source>
        <translation>Face beautification</translation>
    </message>
    <message>
        <source>Kestrel_Client.FaceBeauty.name</source>
        <translation>Face beautification</translation>
    </message>
</context>
<context>
    <name>FilterParamFrame</name>
    <message>
        <source>FilterParamFrame</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Level</translation>
    </message>
</context>
<context>
    <name>MessageTip</name>
    <message>
        <source>MessageTip</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>OpenFolder</source>
        <translation>Open folder</translation>
    </message>
</context>
<context>
    <name>NavigationUnit</name>
    <message>
        <source>NavigationUnit</source>
        <translation>Navigation item</translation>
    </message>
</context>
<context>
    <name>PicParamFrame</name>
    <message>
        <source>PicParamFrame</source>
        <translation>Picture settings</translation>
    </message>
    <message>
        <source>WhiteBalance</source>
        <translation>White balance</translation>
    </message>
    <message>
        <source>HnjoOWxnlcRxPhgjas</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>TheCalibration</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>ColorGamutRangeKNmcDKMrtR</source>
        <translation>Colour gamut</translation>
    </message>
    <message>
        <source>ImageSchema</source>
        <translation>Picture mode</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>DefinitionMode</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>WDR</source>
        <translation>Wide dynamic range</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>PreviewContainerFrame</name>
    <message>
        <source>PreviewContainerFrame</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>PreviewParamFrame</name>
    <message>
        <source>PreviewParamFrame</source>
        <translation>Video settings</translation>
    </message>
    <message>
        <source>TheCameraM0A2ND0M</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>PreviewScreenConfiguration</source>
        <translation>Preview settings</translation>
    </message>
    <message>
        <source>StreamType</source>
        <translation>Stream type</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>FrameRate</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>Anti-Flicker</source>
        <translation>Anti-flicker</translation>
    </message>
</context>
<context>
    <name>PreviewWinBottom</name>
    <message>
        <source>PreviewWinBottom</source>
        <translation>Preview controls</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>spin</source>
        <translation>Rotate</translation>
    </message>
</context>
<context>
    <name>PreviewWinTitle</name>
    <message>
        <source>PreviewWinTitle</source>
        <translation>Preview title</translation>
    </message>
    <message>
        <source>CodeStreamFormatDYVSmZkwtLuC</source>
        <translation>Stream</translation>
    </message>
    <message>
        <source>ResolutionOSGzUYqToFxyKaOU</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>FrameRateFLpRwovXzIgqSzGp</source>
        <translation>Frame rate</translation>
    </message>
</context>
<context>
    <name>PublicFaceWidget</name>
    <message>
        <source>PublicFaceWidget</source>
        <translation>Face setting</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Text</translation>
    </message>
</context>
<context>
    <name>ScreenSplitBtnFrame</name>
    <message>
        <source>ScreenSplitBtnFrame</source>
        <translation>Layout</translation>
    </message>
</context>
<context>
    <name>SourceBtnFrame</name>
    <message>
        <source>SourceBtnFrame</source>
        <translation>Sources</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Source</translation>
    </message>
</context>
<context>
    <name>TextSettingParamFrame</name>
    <message>
        <source>TextSettingParamFrame</source>
        <translation>On-screen text</translation>
    </message>
    <message>
        <source>TextSetting</source>
        <translation>On-screen text</translation>
    </message>
    <message>
        <source>ASvitsBoUpNKJOVVVr</source>
        <translation>Watermark</translation>
    </message>
    <message>
        <source>UpgradePackageemqwsbFC</source>
        <translation>Update package</translation>
    </message>
    <message>
        <source>Trans</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>TextOverlay</source>
        <translation>Text overlay</translation>
    </message>
    <message>
        <source>TextContent</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>TipInfoFrame</name>
    <message>
        <source>TipInfoFrame</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>UiSliderLineEditClass</name>
    <message>
        <source>Form</source>
        <translation>Slider</translation>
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
        <translation>Camera</translation>
    </message>
</context>
<context>
    <name>WebCamMainFrame</name>
    <message>
        <source>WebCamMainFrame</source>
        <translation>Camera</translation>
    </message>
</context>
<context>
    <name>camwise::AIParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Kestrel_Client.FaceAE.msg</source>
        <translation>Adjusts the exposure so that faces stay well lit.</translation>
    </message>
    <message>
        <source>Kestrel_Client.BestView.msg</source>
        <translation>Frames the people in the room automatically.</translation>
    </message>
    <message>
        <source>Kestrel_Client.SpeakerFollow.msg</source>
        <translation>Follows the person who is speaking.</translation>
    </message>
</context>
<context>
    <name>camwise::AudioParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>SetVolumnFailed</source>
        <translation>The volume could not be set.</translation>
    </message>
    <message>
        <source>StartRecording</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>StopRecording</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>PleaseSelectMax</source>
        <translation>Please select a microphone.</translation>
    </message>
    <message>
        <source>setAudioParamFalied</source>
        <translation>The microphone format could not be set.</translation>
    </message>
    <message>
        <source>AudioRecordFinish</source>
        <translation>Test recording finished</translation>
    </message>
    <message>
        <source>StartRecordingFailed</source>
        <translation>The test recording could not be started.</translation>
    </message>
    <message>
        <source>PleaseSelectSpeaking</source>
        <translation>Please select a speaker.</translation>
    </message>
    <message>
        <source>CreateHandleFailed</source>
        <translation>The speaker could not be opened.</translation>
    </message>
    <message>
        <source>AudioParamFailed</source>
        <translation>The recording format is not supported.</translation>
    </message>
    <message>
        <source>OpenStreamFailed</source>
        <translation>The playback could not be started.</translation>
    </message>
    <message>
        <source>registerDecodeDataCallBackFailed</source>
        <translation>The playback could not be started.</translation>
    </message>
    <message>
        <source>startPlayFailed</source>
        <translation>The playback could not be started.</translation>
    </message>
    <message>
        <source>AudioPlayFinish</source>
        <translation>Playback finished</translation>
    </message>
    <message>
        <source>StopPlayFailed</source>
        <translation>The playback could not be stopped.</translation>
    </message>
    <message>
        <source>ToPickUpnXxogApGb</source>
        <translation>Omnidirectional</translation>
    </message>
    <message>
        <source>DirectionalSoundPickUpPAeaTe</source>
        <translation>Directional</translation>
    </message>
    <message>
        <source>DiskFullTestRecordingStopped</source>
        <translation>The disk is full: the audio page&apos;s test recording stopped, %1 saved.</translation>
    </message>
    <message>
        <source>DiskTooFullToTest</source>
        <translation>Too little room in %1 for a test recording: %2 free. Free some room on that disk.</translation>
    </message>
</context>
<context>
    <name>camwise::BeautifulTypeParamFrame</name>
    <message>
        <source>FaceThin</source>
        <translation>Slim face</translation>
    </message>
    <message>
        <source>CheekV</source>
        <translation>V-shape</translation>
    </message>
    <message>
        <source>CheekNarrow</source>
        <translation>Narrow face</translation>
    </message>
    <message>
        <source>CheekBones</source>
        <translation>Cheekbones</translation>
    </message>
    <message>
        <source>LowerJaw</source>
        <translation>Jaw</translation>
    </message>
    <message>
        <source>BigEye</source>
        <translation>Eye size</translation>
    </message>
    <message>
        <source>EyeCircle</source>
        <translation>Round eyes</translation>
    </message>
    <message>
        <source>ThinNose</source>
        <translation>Slim nose</translation>
    </message>
    <message>
        <source>LongNose</source>
        <translation>Nose length</translation>
    </message>
    <message>
        <source>mouth</source>
        <translation>Mouth</translation>
    </message>
    <message>
        <source>Smile</source>
        <translation>Smile</translation>
    </message>
</context>
<context>
    <name>camwise::BeautyMakeUpParamFrame</name>
    <message>
        <source>Remover</source>
        <translation>None</translation>
    </message>
    <message>
        <source>PeachFlower</source>
        <translation>Peach blossom</translation>
    </message>
    <message>
        <source>NextDoor</source>
        <translation>Girl next door</translation>
    </message>
    <message>
        <source>Punk</source>
        <translation>Punk</translation>
    </message>
    <message>
        <source>MapleLeaf</source>
        <translation>Maple leaf</translation>
    </message>
    <message>
        <source>Retro</source>
        <translation>Retro</translation>
    </message>
    <message>
        <source>KoiFish</source>
        <translation>Koi</translation>
    </message>
    <message>
        <source>Plum</source>
        <translation>Plum</translation>
    </message>
    <message>
        <source>Sweet</source>
        <translation>Sweet</translation>
    </message>
    <message>
        <source>RedTea</source>
        <translation>Red tea</translation>
    </message>
    <message>
        <source>Winter</source>
        <translation>Winter</translation>
    </message>
    <message>
        <source>MakeUpPersonal</source>
        <translation>Boyfriend</translation>
    </message>
    <message>
        <source>Cream</source>
        <translation>Cream</translation>
    </message>
    <message>
        <source>Clean</source>
        <translation>Clean</translation>
    </message>
    <message>
        <source>GrapeFruit</source>
        <translation>Grapefruit</translation>
    </message>
</context>
<context>
    <name>camwise::BeautyParamFrame</name>
    <message>
        <source>Buff</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>Whiten</source>
        <translation>Whiten skin</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rosy</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>EyeBrighten</source>
        <translation>Brighten eyes</translation>
    </message>
    <message>
        <source>ToothWhiten</source>
        <translation>Whiten teeth</translation>
    </message>
    <message>
        <source>removePouch</source>
        <translation>Eye bags</translation>
    </message>
    <message>
        <source>removeNasolabial</source>
        <translation>Smile lines</translation>
    </message>
</context>
<context>
    <name>camwise::CamCtrlParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Vertical91HTVVPQ</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>TheLevelOf</source>
        <translation>Horizontal</translation>
    </message>
</context>
<context>
    <name>camwise::CamMaintainFrame</name>
    <message>
        <source>PleaseSelectTheFile</source>
        <translation>Please select the update package.</translation>
    </message>
</context>
<context>
    <name>camwise::CountDownWidget</name>
    <message>
        <source>Calibrating...</source>
        <translation>Calibrating...</translation>
    </message>
</context>
<context>
    <name>camwise::FaceBeautyBtnFrame</name>
    <message>
        <source>Beauty</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>BeautifulType</source>
        <translation>Face shape</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Makeup</source>
        <translation>Make-up</translation>
    </message>
</context>
<context>
    <name>camwise::FaceBeautyParamFrame</name>
    <message>
        <source>Kestrel_Client.EnableFaceBeauty.msg</source>
        <translation>Face beautification limits the preview to 1920 x 1080.</translation>
    </message>
</context>
<context>
    <name>camwise::FilterParamFrame</name>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>BrightWhite</source>
        <translation>Bright</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Personal</translation>
    </message>
    <message>
        <source>Fairskin</source>
        <translation>Fair skin</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Cool</translation>
    </message>
    <message>
        <source>Peach</source>
        <translation>Peach</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>Fresh</source>
        <translation>Fresh</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>Natural</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Sunny</translation>
    </message>
</context>
<context>
    <name>camwise::NavigationUnit</name>
    <message>
        <source>NSzEThehjTObonzJqN</source>
        <translation>Video settings</translation>
    </message>
    <message>
        <source>UkTXvSdbjpxAggkUQD</source>
        <translation>Audio settings</translation>
    </message>
    <message>
        <source>CAdvtisementConfig</source>
        <translation>Picture settings</translation>
    </message>
    <message>
        <source>GYilVwIcOvvHDNmTNu</source>
        <translation>Camera control</translation>
    </message>
    <message>
        <source>PLMaXZZNuAuYbxtXQK</source>
        <translation>Camera maintenance</translation>
    </message>
    <message>
        <source>textSetting</source>
        <translation>On-screen text</translation>
    </message>
    <message>
        <source>AIFace</source>
        <translation>AI functions</translation>
    </message>
    <message>
        <source>FaceBeauty</source>
        <translation>Face beautification</translation>
    </message>
</context>
<context>
    <name>camwise::PicParamFrame</name>
    <message>
        <source>WpAmEMZYTITEIxKzZO</source>
        <translation>Point the camera at a white sheet, then start the calibration.</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>SYdGebNXTJbLOPtetN</source>
        <translation>Vivid</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>Soft</translation>
    </message>
    <message>
        <source>BacklightFENRVOXR</source>
        <translation>Backlight</translation>
    </message>
    <message>
        <source>WarmLight</source>
        <translation>Warm light</translation>
    </message>
    <message>
        <source>NaturalLight</source>
        <translation>Natural light</translation>
    </message>
    <message>
        <source>FluorescentLight</source>
        <translation>Fluorescent light</translation>
    </message>
    <message>
        <source>NarrowColorTemperature</source>
        <translation>Narrow colour temperature</translation>
    </message>
    <message>
        <source>WideColorTemperature</source>
        <translation>Wide colour temperature</translation>
    </message>
    <message>
        <source>IncandescentLight</source>
        <translation>Incandescent light</translation>
    </message>
    <message>
        <source>CalibrationFailure</source>
        <translation>Calibration failed</translation>
    </message>
    <message>
        <source>SuccessfulCalibration</source>
        <translation>Calibration succeeded</translation>
    </message>
</context>
<context>
    <name>camwise::MessageTip</name>
    <message>
        <source>FolderCannotBeOpened:%1</source>
        <translation>No program here can open folders. The files are in %1.</translation>
    </message>
    <message numerus="yes">
        <source>RoomBytes:%n</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>camwise::PreviewContainerFrame</name>
    <message>
        <source>CaptureSucceeded</source>
        <translation>Snapshot saved</translation>
    </message>
    <message>
        <source>CaptureFailed</source>
        <translation>Snapshot failed</translation>
    </message>
    <message>
        <source>UnsupportedStreamType</source>
        <translation>This stream type cannot be recorded</translation>
    </message>
    <message>
        <source>RecodeSucceeded</source>
        <translation>Recording saved</translation>
    </message>
    <message>
        <source>RecodeFailed</source>
        <translation>Recording failed</translation>
    </message>
    <message>
        <source>DiskTooFullToStart</source>
        <translation>Too little room in %1: %2 free. Free some room or choose another storage folder.</translation>
    </message>
    <message>
        <source>DiskFullCameraRecordingStopped</source>
        <translation>The disk is full: recording of %1 stopped, %2 saved.</translation>
    </message>
    <message>
        <source>RecordingRepaired</source>
        <translation>A recording cut short was completed: %1.</translation>
    </message>
    <message>
        <source>RecordingRepairedWithLength</source>
        <translation>A recording cut short was completed: %1 (%2).</translation>
    </message>
    <message>
        <source>RecordingLeftNoRoom</source>
        <translation>A recording cut short could not be completed for lack of room: %1. Free at least %2 on its disk; it is completed at the next start.</translation>
    </message>
    <message>
        <source>RecordingLeftNoRoomUnknown</source>
        <translation>A recording cut short could not be completed for lack of room: %1. Free some room on its disk; it is completed at the next start.</translation>
    </message>
    <message>
        <source>RecordingLeftDamaged</source>
        <translation>A recording cut short is damaged and was kept as it is: %1.</translation>
    </message>
    <message>
        <source>RecordingLeftFailed</source>
        <translation>A recording cut short could not be completed now: %1 (%2). It is kept as it is and tried again at the next start.</translation>
    </message>
    <message>
        <source>LengthUnderASecond</source>
        <translation>less than a second</translation>
    </message>
    <message>
        <source>RecordingRepairedSkipped</source>
        <translation>A recording cut short was completed around damage: %1. The frames in %2 of damaged data were skipped.</translation>
    </message>
    <message>
        <source>RecordingRepairedSkippedWithLength</source>
        <translation>A recording cut short was completed around damage: %1 (%2). The frames in %3 of damaged data were skipped.</translation>
    </message>
    <message>
        <source>RecordingRepairedKept</source>
        <translation>A recording cut short was completed: %1. It holds %2 of damaged data; no frame was lost.</translation>
    </message>
    <message>
        <source>RecordingRepairedKeptWithLength</source>
        <translation>A recording cut short was completed: %1 (%2). It holds %3 of damaged data; no frame was lost.</translation>
    </message>
    <message>
        <source>RecordingLeftFailedUnknown</source>
        <translation>A recording cut short could not be completed now: %1. It is kept as it is and tried again at the next start.</translation>
    </message>
    <message numerus="yes">
        <source>MoreRecordings:%n</source>
        <translation>
            <numerusform>%n more</numerusform>
            <numerusform>%n more</numerusform>
        </translation>
    </message>
    <message>
        <source>RecordingsLeftNoRoom</source>
        <translation>Recordings cut short could not be completed for lack of room: %1. Free at least %2 on their disk; they are completed at the next start.</translation>
    </message>
    <message>
        <source>RecordingsLeftNoRoomUnknown</source>
        <translation>Recordings cut short could not be completed for lack of room: %1. Free some room on their disk; they are completed at the next start.</translation>
    </message>
    <message>
        <source>CaptureCutShort</source>
        <translation>The snapshot %1 could not be written whole: what was written is kept; only its top part may show.</translation>
    </message>
    <message>
        <source>CaptureCutShortDiskFull</source>
        <translation>The disk is full: the snapshot %1 was kept cut short; only its top part may show.</translation>
    </message>
    <message>
        <source>RecordingLeftLink</source>
        <translation>A recording cut short cannot be completed: a symbolic link stands in place of %1. The link is left alone.</translation>
    </message>
    <message>
        <source>RecordingLeftFolder</source>
        <translation>A recording cut short cannot be completed: a folder stands in place of %1. The folder is left alone.</translation>
    </message>
    <message>
        <source>RecordingLeftFifo</source>
        <translation>A recording cut short cannot be completed: a FIFO (named pipe) stands in place of %1. It is left alone.</translation>
    </message>
    <message>
        <source>RecordingLeftNotAFile</source>
        <translation>A recording cut short cannot be completed: something other than a file (a socket or a device) stands in place of %1. It is left alone.</translation>
    </message>
    <message>
        <source>FileErrorIo</source>
        <translation>a read or write error of the disk</translation>
    </message>
    <message>
        <source>FileErrorAccess</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>FileErrorReadOnly</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>FileErrorNoRoom</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>FileErrorNumber:%1</source>
        <translation>system error %1</translation>
    </message>
</context>
<context>
    <name>camwise::PreviewParamFrame</name>
    <message>
        <source>ParameterSettingFailqRgoXTrK</source>
        <translation>The setting could not be applied.</translation>
    </message>
    <message>
        <source>TheDeviceHasBeenPrevIYkgkzp</source>
        <translation>Camera in use in another window</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>PreviewScreenConfiguration</source>
        <translation>Preview settings</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>PSystem</source>
        <translation>50 Hz (PAL)</translation>
    </message>
    <message>
        <source>NSystem</source>
        <translation>60 Hz (NTSC)</translation>
    </message>
    <message>
        <source>IfTheFrameRateOfTheCcCsHJRwJ</source>
        <translation>If the frame rate drops in dim light, choose the anti-flicker mode of your mains frequency.</translation>
    </message>
    <message>
        <source>LiveViewFailed</source>
        <translation>The preview could not be started.</translation>
    </message>
    <message>
        <source>FaceBeautyMode:%1%2</source>
        <translation>Face beautification allows at most %1 x %2.</translation>
    </message>
</context>
<context>
    <name>camwise::TextSettingParamFrame</name>
    <message>
        <source>Waiting</source>
        <translation>Please wait...</translation>
    </message>
</context>
<context>
    <name>camwise::UpgradeWidget</name>
    <message>
        <source>UpdatedToTheLatestVetsWTwIMr</source>
        <translation>The firmware was updated to the latest version.</translation>
    </message>
    <message>
        <source>NoDeviceAvailable</source>
        <translation>No camera is available.</translation>
    </message>
    <message>
        <source>InitializationFailed</source>
        <translation>The update could not be initialised.</translation>
    </message>
    <message>
        <source>UpgradeFailed</source>
        <translation>The firmware could not be written.</translation>
    </message>
    <message>
        <source>NoAvailableDeviceToFroceBurner</source>
        <translation>No camera is available for a forced update.</translation>
    </message>
    <message>
        <source>DeviceNotCompare</source>
        <translation>The package does not fit this camera.</translation>
    </message>
    <message>
        <source>FileFormatError</source>
        <translation>The update package is not valid.</translation>
    </message>
    <message>
        <source>DeviceTimeoutjhGjmgts</source>
        <translation>The camera did not answer in time.</translation>
    </message>
    <message>
        <source>InTheUpgrade096N7IFH</source>
        <translation>Updating the firmware...</translation>
    </message>
</context>
<context>
    <name>camwise::WebCamCentralFrame</name>
    <message>
        <source>SaveSuccessful</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>SaveFailed</source>
        <translation>Saving failed</translation>
    </message>
</context>
</TS>
