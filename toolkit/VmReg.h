#pragma once

#include "UbRegConfig.h"

// The program's own settings key and the names of what it keeps there.
class CVmReg : public CUbRegConfig
{
public:
    static constexpr const char *kOrganisation = "Halvern";
    static constexpr const char *kApplication = "VmEditor";

    static constexpr const char *kUserId = "UserID";
    // The service key of the saved user (never the password itself).
    static constexpr const char *kUserKey = "UserKey";
    // Where older versions kept the password in plain text; removed at the next write.
    static constexpr const char *kUserPw = "UserPW";
    // kPixelPerMilliX and kPixelPerMilliY come from CUbRegConfig, whose calibration pair they
    // name.
    static constexpr const char *kMonitorInch = "MonitorInch";
    static constexpr const char *kMonitorDiagonal = "MonitorDiagonal"; // "15.6": with decimals
    // "1920x1080 DP-1": the monitor the calibration was made on, its device pixels and name.
    static constexpr const char *kCalibrationScreen = "CalibrationScreen";
    // How it was made ("card", "diagonal", "ruler") and its relative uncertainty ("0.0023").
    static constexpr const char *kCalibrationSource = "CalibrationSource";
    static constexpr const char *kCalibrationUncertainty = "CalibrationUncertainty";
    static constexpr const char *kPublicType = "PublicType";
    // The folder photographs were last added from.
    static constexpr const char *kPhotoFolder = "PhotoFolder";
    static constexpr const char *kFacebookSave = "FacebookSave";

    // "SOFTWARE\Halvern\VmEditor" and its "SaveOptions" subkey.
    static QString ProgramKeyPath();
    static QString SaveOptionsKeyPath();

    // Opens the program key, creating it when missing.
    bool Open();
    // Opens the "SaveOptions" subkey without creating it; false when it does not exist.
    bool OpenSaveOptions();
};
