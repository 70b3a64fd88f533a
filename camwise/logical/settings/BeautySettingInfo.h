#pragma once
// All beauty settings. Each beauty table stores only its own columns of it; the values marked
// "not stored" keep their defaults in every record read from the database.
#include <string>

namespace camwise {

struct BeautySettingInfo
{
    int BeautyEnable = 0; // BeautyEnableTable: 1 on, 0 off

    // FilterTable: name and level go together.
    std::string FilterName = "bailiang5";
    double FilterLevel = 50.0;

    // BeautyTable (skin).
    double Color = 20.0;
    double Red = 50.0;
    double SkinExtra1 = 0.0; // not stored
    double SkinExtra2 = 4.0; // not stored
    double Blur = 100.0;
    double SkinExtra3 = 0.0; // not stored
    double Sharpen = 20.0;
    double BrightEye = 100.0;
    double WhitenTooth = 100.0;
    double RemovePouch = 0.0;
    double RemoveNaso = 0.0;

    double ShapeExtra1 = 0.0;   // not stored
    double ShapeExtra2 = 100.0; // not stored

    // BeautifulTypeTable (face shape).
    double EyeLarge = 50.0;
    double CheekThin = 0.0;
    double CheekV = 0.0;
    double CheekNarrow = 0.0;
    double Nose = 0.0;
    double Mouth = 50.0;
    double LongNose = 50.0;
    double Smile = 0.0;
    double CheekBones = 0.0;
    double LowerJaw = 0.0;
    double EyeCircle = 0.0;

    // MakeupTable: name and level go together.
    std::string MakeupName = "Remover";
    double MakeupLevel = 0.0;
};

// Table codes of the beauty operations.
enum BeautyTableCode
{
    BeautyTableCodeSkin = 0,      // BeautyTable
    BeautyTableCodeFaceShape = 1, // BeautifulTypeTable
    BeautyTableCodeFilter = 2,    // FilterTable
    BeautyTableCodeMakeup = 3,    // MakeupTable
    BeautyTableCodeEnable = 4     // BeautyEnableTable
};

} // namespace camwise
