#pragma once
// Each business area registers its procedures (and GetQryData codes) here; one file per area. A
// procedure has one owner, the area it belongs to: the registry refuses a name registered twice.
// Where a procedure's modes touch other areas' tables, its owner dispatches them explicitly to the
// named parts below.

#include "veltrane/server/procedures.h"

namespace veltrane::server::procedures {

// Projects and companies: GetQryData 97 (project pick tree), 98 and 99 (company and project tree);
// InitProj (a new project group's parameters, then its cost accounts).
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
// the variation bills (UpdateBGQZCtl, UpdateBGQZQYDE, UpdateBGQZCL, UpdateBGQZCLCtl).
void registerBoqProcedures(ProcedureRegistry& registry);
// BGHBMaterial mode 1: the budgets' unaudited material lines of that name, model and unit take the code.
std::vector<ResultSet> mergeBudgetMaterials(ProcedureCall& call);
// GetCtlCost modes 15 and 25: the enterprise-quota items of a unit project.
std::vector<ResultSet> enterpriseQuotaList(ProcedureCall& call);
// GetGCWCLZJ codes 2 and 5: the enterprise-quota items with their measured quantities.
std::vector<ResultSet> enterpriseQuotaMeasured(ProcedureCall& call);

// Finance: GetCGComARAPTotal (receivable and payable totals per counterparty), GetCGComARAPDetail
// (the same per month), BGCGComName (merge or change of counterparties), MoveCWToFY (a voucher's
// payments to an expense bill), CWJZMonth (the month's carry-over to the year's profit), QryKMMX
// and KMHZTJ (account ledgers and statements).
void registerFinanceProcedures(ProcedureRegistry& registry);

// Materials: UpdateHBCL ("合并材料") and ReMakeCLB ("提取材料") of the resource catalogue;
// BGHBMaterial (the merge of materials: 1 merge under one code in the targets, the list of main
// materials and the budgets; 1121 renumber the targets; 3 file the list into the targets);
// UpdateMaterialPlan, GetCKJETZ, MaterialMove and GetClMonth of the stock bills; the hire
// settlements MaterialZLJZ and JXZLJZ and GetQryData 3013 (equipment still on hire).
void registerMaterialProcedures(ProcedureRegistry& registry);
// GetCtlCost mode 2: the list of main materials from the project's material targets.
std::vector<ResultSet> mainMaterialTargets(ProcedureCall& call);

// Lift maintenance: CreateWBPlan (the workers' monthly performance rows of HR001).
void registerLiftProcedures(ProcedureRegistry& registry);

// Approval flows: GetMsgInfo (the message reminder), sp_copyFlow (the flow set-up).
void registerFlowProcedures(ProcedureRegistry& registry);

// Cost control: GetCtlCost (modes 2, 15 and 25), SyncFina002, SetCtlTargetDetail, audiDataEx,
// audiData, UpdateCost, GetQryData 9011011, the measured output of a month and the actual cost.
void registerCostControlProcedures(ProcedureRegistry& registry);
// InitProj's second part: the project group's missing cost accounts from the defaults.
std::vector<ResultSet> initProjectAccounts(ProcedureCall& call);
// BGHBMaterial mode 1: the material targets of that name, model and unit take the code.
std::vector<ResultSet> mergeTargetMaterials(ProcedureCall& call);
// BGHBMaterial mode 1121: each group of material targets of one name, model and unit takes its
// smallest code.
std::vector<ResultSet> renumberTargetMaterials(ProcedureCall& call);

// Labour-team and subcontract settlements: GetGCWCLZJ (its codes in one table, among them the bill
// area's 2 and 5), MoveBZSFToRJF, MoveBZSFToRJFex and GetQryData 81, 3, 301-303, 1, 2, 101-104, 5
// and 6.
void registerSettlementProcedures(ProcedureRegistry& registry);

// Attendance and labour wages: GetKQInfo (punch statistics; modes 0 per person and day, 1 head
// count, 2 per team), kqjzgzb (wage sheet from the month's attendance), gzbjz (last month's wage
// sheet carried over), GetgzbData (wage lines for the detail report).
void registerAttendanceProcedures(ProcedureRegistry& registry);

// Other expenses, invoices and cheques: MoveDJToZJ (a bill handed over to the fund records as paid,
// once).
void registerExpenseProcedures(ProcedureRegistry& registry);

}  // namespace veltrane::server::procedures
