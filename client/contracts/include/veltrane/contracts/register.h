#pragma once
// The contracts and finance module: registers its window classes in the window registry.

#include <QStringList>

namespace veltrane::contracts {

// TFrmContractInfoMD, TFrmContractInfoInstall, TFrmContractInfoList, TFrmContractInfoSingle,
// TFrmContractStockInfo, TFrmContractExec, TFrmContractPersonSet.
void RegisterContractWindows();
// The module's rows of the action list (also registered by RegisterContractWindows()); each registers once.
void RegisterContractActions();
QStringList ContractWindowClasses();

}  // namespace veltrane::contracts
