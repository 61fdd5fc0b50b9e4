#!/usr/bin/env python3
"""Runs scripts/check_includes on small trees made here: a clean one passes, an upward include and
an include of another module (by its public path or by a relative path) fail, each named exactly; so
does module code that calls the client's globals instead of its context."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_includes")


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


# A tree that keeps the layer order: each layer includes its own headers and those below it.
CLEAN = {
    "platform/os/include/veltrane/os/gbk.h": "#pragma once\n",
    "platform/dataset/src/ds.cpp": '#include "veltrane/os/gbk.h"\n',
    "services/src/svc.cpp": '#include "veltrane/remoting/binmessage.h"\n',
    "client/core/include/veltrane/core/helpers/sqltext.h": '#pragma once\n#include "veltrane/os/gbk.h"\n',
    "client/framework/include/veltrane/framework/grid/grid.h": '#include "veltrane/core/helpers/sqltext.h"\n',
    "client/boq/include/veltrane/boq/boq.h": '#include "veltrane/framework/grid/grid.h"\n',
    "client/boq/common/local.h": "#pragma once\n",
    "client/boq/monthly/monthly.cpp": '#include "veltrane/boq/boq.h"\n#include "common/local.h"\n#include <QString>\n',
    "client/boq/tests/monthly_test.cpp": '#include "veltrane/server/server.h"\n#include "veltrane/boq/boq.h"\n',
    "client/app/main.cpp": '#include "veltrane/boq/boq.h"\n#include "veltrane/materials/materials.h"\n',
    "server/src/handlers.cpp": '#include "veltrane/services/services.h"\n#include "veltrane/dataset/clientdataset.h"\n',
    "archive/src/varnock.cpp": '#include "veltrane/os/gbk.h"\n',
}


def run(root):
    r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return r.returncode, r.stdout.splitlines()


class CheckIncludes(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN, **extra})
            return run(root)

    def test_a_tree_in_layer_order_passes(self):
        self.assertEqual(self.check({}), (0, []))

    def test_wrong_includes_fail_and_are_named(self):
        cases = [
            ("client/core/session/dm.cpp", '#include "veltrane/framework/grid/grid.h"\n',
             'client/core/session/dm.cpp:1: core (core) includes "veltrane/framework/grid/grid.h" of framework (framework)'),
            ("platform/os/src/gbk.cpp", '#include "veltrane/dataset/clientdataset.h"\n#include "veltrane/core/helpers/sqltext.h"\n',
             'platform/os/src/gbk.cpp:2: os (platform) includes "veltrane/core/helpers/sqltext.h" of core (core)'),
            ("client/framework/grid/grid.cpp", '#include "veltrane/boq/boq.h"\n',
             'client/framework/grid/grid.cpp:1: framework (framework) includes "veltrane/boq/boq.h" of boq (module)'),
            ("client/materials/plans/plan.cpp", '#include "veltrane/boq/boq.h"\n',
             'client/materials/plans/plan.cpp:1: materials (module) includes "veltrane/boq/boq.h" of boq (module)'),
            ("client/materials/plans/plan.cpp", '\n#include "../../boq/common/local.h"\n',
             'client/materials/plans/plan.cpp:2: materials (module) includes "../../boq/common/local.h" of boq (module)'),
            ("client/materials/tests/plan_test.cpp", '#include "veltrane/boq/boq.h"\n',
             'client/materials/tests/plan_test.cpp:1: materials (module) includes "veltrane/boq/boq.h" of boq (module)'),
            ("server/src/dialect.cpp", '#include "veltrane/core/helpers/sqltext.h"\n',
             'server/src/dialect.cpp:1: server (server) includes "veltrane/core/helpers/sqltext.h" of core (core)'),
            ("client/boq/monthly/server_use.cpp", '#include "veltrane/server/server.h"\n',
             'client/boq/monthly/server_use.cpp:1: boq (module) includes "veltrane/server/server.h" of server (server)'),
        ]
        for path, text, line in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.check({path: text}), (1, [line]))

    def test_module_code_reaching_the_globals_fails_and_is_named(self):
        cases = [
            ("client/boq/monthly/m.cpp", "void f() { auto id = core::GVar().ProjID; }\n", 1, "GVar()"),
            ("client/admin/projects/p.cpp", "core::RunSession().ChooseProject(c, p);\n", 1, "RunSession()"),
            ("client/admin/users/u.cpp", "\nif (core::HasDM()) x = core::DM().SysProjName;\n", 2, "HasDM"),
            ("client/contracts/list/l.cpp", "QVariant v = framework::Server().lookup(sql);\n", 1, "framework::Server()"),
            ("client/costcontrol/reports/r.cpp", "auto& s = Server().exec;\n", 1, "Server()"),
            ("client/materials/hire/h.cpp", "framework::SheetServer& s = framework::ClientServer();\n", 1, "SheetServer"),
            ("client/materials/hire/h.cpp", "sql += core::DataProjFilter;\n", 1, "core::DataProjFilter"),
            ("client/admin/wages/w.cpp", "core::RunVars().TheType = \"\";\n", 1, "RunVars()"),
            ("client/contracts/exec/e.cpp", "\n\nSetRunVars(core::RunVars());\n", 3, "RunVars()"),
            ("client/costcontrol/actual/f.cpp", "if (core::TDMC_Operation* op = core::DMC_Operation()) op->OpenBillByType(&row);\n", 1,
             "DMC_Operation"),
            ("client/admin/attachments/a.cpp", "t.upload = [](const QString& p) { core::DM_Update().UploadFile(p); };\n", 1, "DM_Update"),
            ("client/materials/plans/p.cpp", "PickWindow* w = framework::pickWindows().Open(cls);\n", 1, "pickWindows()"),
            ("client/costcontrol/clearing/c.cpp", "\nauto* old = framework::setPickWindows(&mine);\n", 2, "setPickWindows"),
        ]
        for path, text, line, call in cases:
            with self.subTest(path=path, text=text):
                module = path.split("/")[1]
                self.assertEqual(self.check({path: text}), (1, [f"{path}:{line}: {module} calls {call} (use the window's context)"]))

    def test_framework_code_reaching_the_globals_fails_and_is_named(self):
        cases = [
            ("client/framework/grid/g.cpp", "core::GVar().ProjID;\n", 1, "GVar()"),
            ("client/framework/picks/r.cpp", "core::RunSession().SetTypeCode(t);\n", 1, "RunSession()"),
            ("client/framework/sheetforms/s.cpp", "\nif (core::HasDM_Client()) x = 1;\n", 2, "HasDM_Client"),
            ("client/framework/sheetforms/u.cpp", "core::DM_Update().UploadFile(p);\n", 1, "DM_Update"),
            ("client/framework/query/q.cpp", "auto* c = Server().connection;\n", 1, "Server()"),
            ("client/framework/picks/p.cpp", "sql += core::ComProjFilter;\n", 1, "core::ComProjFilter"),
            ("client/framework/ancestors/samples/s.cpp", "core::GVar().ProjID;\n", 1, "GVar()"),
            ("client/framework/query/o.cpp", "\ncore::DMC_Operation()->execute(action);\n", 2, "DMC_Operation"),
            ("client/framework/sheetforms/b.cpp", "if (pickWindows().Exists(cls)) x = 1;\n", 1, "pickWindows()"),
            ("client/framework/picks/w.cpp", "setPickWindows(nullptr);\n", 1, "setPickWindows"),
        ]
        for path, text, line, call in cases:
            with self.subTest(path=path, text=text):
                expected = [] if "/samples/" in path else [f"{path}:{line}: framework calls {call} (use the context)"]
                self.assertEqual(self.check({path: text}), (1 if expected else 0, expected))

    def test_the_context_tests_and_comments_may_name_them(self):
        extra = {
            "client/boq/monthly/ok.cpp": "// not core::GVar() but Session()\nauto id = Session().ProjID;\nCtx().Server().lookup(sql);\nSheetSql().ExecSql(s);\n",
            "client/boq/tests/t.cpp": "fx.session.Record().ProjID = x;\nframework::SetServer(&calls);\ncore::RunVars().Val1 = v;\n",
            "client/boq/variation/v.cpp": "SetRunVars(RunDescriptor());\nauto t = core::HandedRunVars().TheType;\n",
            "client/framework/tests/t.cpp": "session.Update(fill);\n// not core::GVar()\n",
            "client/framework/client/running_client.cpp": "context.SetSession(&core::GVar());\nif (core::HasDM()) x = core::DM().CDSlj;\n"
            "core::TDMC_Operation* op = core::DMC_Operation();\n",
            "client/costcontrol/tests/t.cpp": "core::SetDMC_Operation(&op);\ncore::DMC_Operation()->execute(a);\n",
            "client/contracts/list/ok.cpp": "core::TDMC_Operation* op = nullptr;\nCtx().Opener().openContract(type);\n",
            "client/framework/sheetforms/ok.cpp": "SheetServer* Server = nullptr;\nContext.Server().sheet();\n// core::GVar()\n",
            "client/materials/stock/ok.cpp": "PickWindow* w = Ctx().PickWindows().Open(cls);\n// not framework::pickWindows()\n",
        }
        self.assertEqual(self.check(extra), (0, []))

    def test_tests_name_the_runs_session_only_where_they_drive_the_running_client(self):
        # a test that drives the running client, itself or through a test header beside it, may name it
        driving = {
            "client/contracts/tests/e2e_support.h": '#pragma once\n#include "veltrane/core/tests/logged_in_client.h"\n',
            "client/contracts/tests/c_e2e_test.cpp": '#include "e2e_support.h"\nEXPECT_EQ(core::GVar().ProjID, p);\n',
            "client/costcontrol/tests/w_e2e_test.cpp": "auto& c = framework::InstallRunningClient();\ncore::RunSession().ChooseProject(p);\n",
        }
        self.assertEqual(self.check(driving), (0, []))
        cases = [
            ("client/boq/tests/items_test.cpp", "\ncore::GVar().IsAZ = true;\n", 2, "boq", "GVar()"),
            ("client/materials/tests/support.h", "core::RunSession().Update(fill);\n", 1, "materials", "RunSession()"),
            ("client/framework/tests/binder_support.h", "g = RunSession().Value();\n", 1, "framework", "RunSession()"),
        ]
        for path, text, line, part, call in cases:
            with self.subTest(path=path):
                self.assertEqual(self.check({path: text}), (1, [f"{path}:{line}: {part} test names {call} (use the fixture's session)"]))


if __name__ == "__main__":
    unittest.main()
