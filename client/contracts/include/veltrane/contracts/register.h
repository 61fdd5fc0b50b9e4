#pragma once
// The contracts and finance module: registers its window classes in the window registry.

#include <QStringList>

namespace veltrane::contracts {

// TFrmContractInfoMD, TFrmContractInfoInstall, TFrmContractInfoList, TFrmContractInfoSingle,
// TFrmContractStockInfo, TFrmContractExec, TFrmContractPersonSet.
void RegisterContractWindows();
QStringList ContractWindowClasses();

}  // namespace veltrane::contracts
