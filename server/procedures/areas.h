#pragma once
// Each business area registers its procedures (and GetQryData codes) here; one file per area.

#include "veltrane/server/procedures.h"

namespace veltrane::server::procedures {

// Projects and companies: GetQryData 97 (project pick tree), 98 and 99 (company and project tree).
void registerProjectProcedures(ProcedureRegistry& registry);

// Sheet windows: the template's check and after-save procedures ChkLogicProc, AfterSaveLogicProc.
void registerSheetProcedures(ProcedureRegistry& registry);

// Approval notices of the bill windows: SendMsgTip.
void registerNoticeProcedures(ProcedureRegistry& registry);

// Project data transfer between servers: ChkTransPasswd (the project password, checked by the
// receiving server).
void registerTransferProcedures(ProcedureRegistry& registry);

// The navigation window: GetTipMsg.
void registerTipProcedures(ProcedureRegistry& registry);

// Bills of quantities: carry-overs of a saved budget (MoveSubToQYDE_QD, MoveSubToQYDE_QDex,
// MoveSubToQYDECLZB, MoveDataToSub, MoveDataToSubTS), duplicate materials (GetQryData 9011333),
// their merge (BGHBMaterial) and the enterprise-quota items (GetCtlCost 15 and 25, GetGCWCLZJ 2 and 5).
void registerBoqProcedures(ProcedureRegistry& registry);

// Contracts and finance: GetCGComARAPTotal (receivable and payable totals per counterparty; its
// computation, financeARAPTotal, is the finance area's).
void registerContractProcedures(ProcedureRegistry& registry);
std::vector<ResultSet> financeARAPTotal(ProcedureCall& call);

// Finance: GetCGComARAPDetail (totals per counterparty and month), BGCGComName (merge or change
// of counterparties), MoveCWToFY (a voucher's payments to an expense bill) and CWJZMonth (the
// month's carry-over to the year's profit).
void registerFinanceProcedures(ProcedureRegistry& registry);

// Materials: UpdateHBCL ("合并材料") and ReMakeCLB ("提取材料") of the resource catalogue;
// UpdateMaterialPlan, GetCKJETZ, MaterialMove and GetClMonth of the stock bills; the hire
// settlements MaterialZLJZ and JXZLJZ and GetQryData 3013 (equipment still on hire).
void registerMaterialProcedures(ProcedureRegistry& registry);

// Lift maintenance: CreateWBPlan (the workers' monthly performance rows of HR001).
void registerLiftProcedures(ProcedureRegistry& registry);

// Approval flows: GetMsgInfo (the message reminder), sp_copyFlow (the flow set-up).
void registerFlowProcedures(ProcedureRegistry& registry);

// Cost control: InitProj, SyncFina002, SetCtlTargetDetail, audiDataEx, audiData, BGHBMaterial,
// UpdateCost, MoveSubToQYDE_QD and GetQryData 9011011.
void registerCostControlProcedures(ProcedureRegistry& registry);

// Labour-team and subcontract settlements: GetGCWCLZJ (its codes are data: another area adds its
// own with addCompletedQuantityCode before the registry is built), MoveBZSFToRJF, MoveBZSFToRJFex
// and GetQryData 81, 3, 301-303, 1, 2, 101-104, 5 and 6.
void registerSettlementProcedures(ProcedureRegistry& registry);
void addCompletedQuantityCode(std::int64_t code, Procedure fn);

// Attendance and labour wages: GetKQInfo (punch statistics; modes 0 per person and day, 1 head
// count, 2 per team), kqjzgzb (wage sheet from the month's attendance), gzbjz (last month's wage
// sheet carried over), GetgzbData (wage lines for the detail report).
void registerAttendanceProcedures(ProcedureRegistry& registry);

// Other expenses, invoices and cheques: MoveDJToZJ (a bill handed over to the fund records as paid,
// once).
void registerExpenseProcedures(ProcedureRegistry& registry);

}  // namespace veltrane::server::procedures
