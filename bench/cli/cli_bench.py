#!/usr/bin/env python3
"""The command line tesvarin against isql-fb on embedded Firebird databases made by tv-makedemodb.

    cli_bench.py --build BUILD_DIR --dir DATA_DIR [--full]

0. Small export: one demo product's 56 movements as csv and xlsx, process start to exit, best of
   20, beside isql-fb running the same statement into a file. Target: <= 1.2x (the program
   loads no Qt library and no libcurl for it).
1. CSV export: `tesvarin export` of one product's movements (a single-product database of
   100,000 rows, 1,000,000 with --full) into a file, beside isql-fb writing the same rows of the
   same statement to a file. Target: faster than isql-fb.
2. Whole-table audit: `tesvarin audit --all` over a database of the demo's products (1,000,000
   movements, 10,000,000 with --full), beside isql-fb fetching the same columns in the same order
   (CODIGO, DATA, HORA) to /dev/null. Target <= 1x. The audit's peak memory is printed at two
   table sizes: the program holds one movement at a time, so what grows is the embedded
   engine's page cache, up to its configured size.
3. Whole-table audit in ranges: `tesvarin audit --all --jobs N` (N one a core, at most 8) over the
   larger database served by a private Firebird server on loopback, beside `--jobs 1` over the
   same server and isql-fb fetching through it. Target: N jobs <= 0.35x of one. The movements lie
   in the table in date order, so every range of CODIGO reads pages all over the table: the
   server is given a page cache that holds the table (TV_FB_CACHE_PAGES of scripts/lib/
   firebird-server); with Firebird's default cache of 2,048 pages the ranges fight over it.

4. Rows at two sizes (100,000 and 1,000,000 rows; 1,000,000 and 10,000,000 with --full): export
   csv, json and xlsx and the audit of one product, each with its time and peak resident memory
   (the program streams: target <= 100 MiB at 10,000,000 rows), both pdf layouts with theirs (no
   target: painting the pages is most of the time), and the workbook against our own csv of the
   same rows (target <= 1.5x).
5. Whole-table audit through the web server: `audit --all` with the settings file pointing at a
   tv-webserver on loopback serving the demo database of the second case, in the XML form and in
   the binary form (--format binary), against the same audit direct, with the client's peak
   memory (the reply is audited as it arrives: flat). Target <= 2x.

--db-dir DIR keeps the databases elsewhere (large ones are made once and reused).

Each case prints a RESULT line (case|ours|peer|ratio|target) on standard error for bench/run.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def run(cmd, env=None):
    """Runs cmd and gives (seconds, peak resident MiB of that process, exit status)."""
    start = time.monotonic()
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.monotonic() - start
        if proc.returncode not in (0, 1):
            err.seek(0)
            sys.stderr.write(f"{' '.join(cmd)} failed ({proc.returncode}): {err.read().decode(errors='replace')}\n")
    return seconds, usage.ru_maxrss / 1024.0, proc.returncode


def best(n, cmd, env=None):
    return min(run(cmd, env)[0] for _ in range(n))


def make_db(build, path, args):
    if os.path.exists(path):
        return
    print(f"making {path} ...", file=sys.stderr, flush=True)
    subprocess.run([os.path.join(build, "tools", "demodb", "tv-makedemodb"), "--out", path] + args, check=True,
                   stdout=subprocess.DEVNULL)


def isql(db, sql, output=None):
    """isql-fb running one statement on the embedded database, its rows to output or /dev/null."""
    script = "SET HEADING OFF;\nSET COUNT OFF;\n"
    if output:
        script += f"OUTPUT {output};\n"
    script += sql + ";\n"
    return ["sh", "-c", f"isql-fb -q -user SYSDBA '{db}' <<'EOF'\n{script}EOF\n"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--dir", required=True)
    p.add_argument("--full", action="store_true")
    p.add_argument("--db-dir")
    o = p.parse_args()
    os.makedirs(o.dir, exist_ok=True)
    dbs = o.db_dir or o.dir
    os.makedirs(dbs, exist_ok=True)
    cli = os.path.join(o.build, "tools", "tesvarin", "tesvarin")
    env = dict(os.environ)
    env["OKV_INI"] = os.path.join(o.dir, "no-settings.ini")  # missing: direct mode
    env.pop("TV_DB_PASSWORD", None)

    # 0. A small export, process start to exit: one demo product's movements (56 rows) as csv,
    # beside isql-fb running the same statement into a file from a script (no shell between).
    demo = os.path.join(o.dir, "demo.fdb")
    make_db(o.build, demo, [])
    small_out = os.path.join(o.dir, "small.csv")
    script = os.path.join(o.dir, "small.sql")
    with open(script, "w") as f:
        f.write(f"SET HEADING OFF;\nSET COUNT OFF;\nOUTPUT {os.path.join(o.dir, 'small-isql.txt')};\n"
                "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, ENDERECO, PROCESSO, "
                "USUARIO FROM MOV_PRODUTOS WHERE (CODIGO = 1015) AND (DATA BETWEEN '0001-01-01' AND "
                "'9999-12-31') ORDER BY DATA, HORA;\n")
    for fmt in ("csv", "xlsx"):
        cmd = [cli, "export", "--database", demo, "--product", "1015", "--format", fmt, "--output", small_out,
               "--quiet"]
        ours = best(20, cmd, env)
        peer = best(20, ["isql-fb", "-q", "-user", "SYSDBA", "-i", script, demo])
        rows = sum(1 for _ in open(small_out, "rb")) - 1 if fmt == "csv" else 56
        print(f"Small export ({rows} rows, {fmt}): tesvarin {ours * 1000:.1f} ms, isql-fb {peer * 1000:.1f} ms")
        sys.stderr.write(f"RESULT|tesvarin export {fmt} of one demo product ({rows} rows), process start to exit, "
                         f"vs isql-fb|{ours * 1000:.1f} ms|{peer * 1000:.1f} ms|{ours / peer:.2f}|<= 1.2x\n")
        os.remove(small_out)

    # 1. CSV export of one product.
    rows = 1_000_000 if o.full else 100_000
    single = os.path.join(dbs, f"single-{rows}.fdb")
    make_db(o.build, single, ["--single-product", "7", "--rows", str(rows)])
    out = os.path.join(o.dir, "export.csv")
    ours = best(3, [cli, "export", "--database", single, "--product", "7", "--output", out, "--quiet"], env)
    size = os.path.getsize(out)
    peer_out = os.path.join(o.dir, "isql.txt")
    statement = ("SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, USUARIO, ENDERECO, "
                 "PROCESSO FROM MOV_PRODUTOS WHERE CODIGO = 7 AND DATA BETWEEN '0001-01-01' AND '9999-12-31' "
                 "ORDER BY DATA, HORA")
    peer = best(3, isql(single, statement, peer_out))
    print(f"CSV export of {rows} rows: tesvarin {ours:.2f} s ({size / 1048576:.0f} MiB), "
          f"isql-fb {peer:.2f} s ({os.path.getsize(peer_out) / 1048576:.0f} MiB)")
    sys.stderr.write(f"RESULT|tesvarin export csv {rows} rows to a file, vs isql-fb writing the same rows|"
                     f"{ours * 1000:.0f} ms|{peer * 1000:.0f} ms|{ours / peer:.2f}|< 1x\n")
    os.remove(out)
    os.remove(peer_out)

    # 2. The whole-table audit at two sizes, on one cursor: time against isql-fb at the larger, memory at both.
    sizes = [1_000_000, 10_000_000] if o.full else [100_000, 1_000_000]
    peaks = []
    for n in sizes:
        db = os.path.join(dbs, f"demo-{n}.fdb")
        make_db(o.build, db, ["--movements", str(n)])
        audit = [cli, "audit", "--all", "--jobs", "1", "--database", db, "--quiet"]
        seconds, peak, status = run(audit, env)
        seconds = min(seconds, best(2, audit, env))
        peaks.append(peak)
        if n == sizes[-1]:
            peer = best(2, isql(db, "SELECT CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL "
                                    "FROM MOV_PRODUTOS ORDER BY CODIGO, DATA, HORA"))
            print(f"audit --all over {n} movements: tesvarin {seconds:.2f} s (exit {status}), isql-fb {peer:.2f} s")
            sys.stderr.write(f"RESULT|tesvarin audit --all, {n} movements, vs isql-fb fetching the same columns in "
                             f"order|{seconds * 1000:.0f} ms|{peer * 1000:.0f} ms|{seconds / peer:.2f}|<= 1x\n")
    print(f"audit --all peak memory: {peaks[0]:.1f} MiB at {sizes[0]} movements, {peaks[1]:.1f} MiB at {sizes[1]}")
    sys.stderr.write(f"RESULT|tesvarin audit --all peak memory at {sizes[1]} movements, vs at {sizes[0]}|"
                     f"{peaks[1]:.1f} MiB|{peaks[0]:.1f} MiB|{peaks[1] / peaks[0]:.2f}|-\n")
    rows_at_two_sizes(o, cli, env, dbs)
    web_against_direct(o, cli, env, db, sizes[-1])
    audit_in_ranges(o, cli, env, db, sizes[-1])
    return 0


def rows_at_two_sizes(o, cli, env, dbs):
    sizes = [1_000_000, 10_000_000] if o.full else [100_000, 1_000_000]
    for n in sizes:
        db = os.path.join(dbs, f"single-{n}.fdb")
        make_db(o.build, db, ["--single-product", "7", "--rows", str(n)])
        base = [cli, "export", "--database", db, "--product", "7", "--quiet", "--output"]
        seconds = {}
        for fmt in ("csv", "json", "xlsx"):
            out = os.path.join(o.dir, f"rows.{fmt}")
            t, peak, _ = run(base + [out, "--format", fmt], env)
            seconds[fmt] = t
            print(f"export {fmt} of {n} rows: {t:.2f} s, peak {peak:.0f} MiB ({os.path.getsize(out) / 1048576:.0f} MiB)")
            sys.stderr.write(f"RESULT|tesvarin export {fmt} of {n} rows, peak memory|{peak:.0f} MiB|100 MiB|"
                             f"{peak / 100:.2f}|<= 1x at 10M\n")
            sys.stderr.write(f"RESULT|tesvarin export {fmt} of {n} rows, time|{t * 1000:.0f} ms|-|-|-\n")
            os.remove(out)
        # The pdfs paint every page as the rows come: memory holds a batch of rows and a page.
        for layout in ("movements", "stock-card"):
            out = os.path.join(o.dir, f"rows-{layout}.pdf")
            t, peak, _ = run(base + [out, "--format", "pdf", "--layout", layout], env)
            print(f"export pdf {layout} of {n} rows: {t:.2f} s, peak {peak:.0f} MiB")
            sys.stderr.write(f"RESULT|tesvarin export pdf {layout} of {n} rows, peak memory|{peak:.0f} MiB|-|-|-\n")
            sys.stderr.write(f"RESULT|tesvarin export pdf {layout} of {n} rows, time|{t * 1000:.0f} ms|-|-|-\n")
            os.remove(out)
        t, peak, _ = run([cli, "audit", "--database", db, "--product", "7", "--quiet"], env)
        print(f"audit of {n} rows: {t:.2f} s, peak {peak:.0f} MiB")
        sys.stderr.write(f"RESULT|tesvarin audit of one product of {n} rows, peak memory|{peak:.0f} MiB|100 MiB|"
                         f"{peak / 100:.2f}|<= 1x at 10M\n")
        sys.stderr.write(f"RESULT|tesvarin audit of one product of {n} rows, time|{t * 1000:.0f} ms|-|-|-\n")
        if n <= 1_000_000:
            # The workbook against the csv, best of two each.
            xlsx = min(seconds["xlsx"], best(1, base + [os.path.join(o.dir, "r.xlsx"), "--format", "xlsx"], env))
            csv = min(seconds["csv"], best(1, base + [os.path.join(o.dir, "r.csv")], env))
            print(f"xlsx of {n} rows {xlsx:.2f} s against csv {csv:.2f} s: {xlsx / csv:.2f}x")
            sys.stderr.write(f"RESULT|tesvarin export xlsx of {n} rows, vs our csv of the same rows|"
                             f"{xlsx * 1000:.0f} ms|{csv * 1000:.0f} ms|{xlsx / csv:.2f}|<= 1.5x\n")
            for f in ("r.xlsx", "r.csv"):
                os.remove(os.path.join(o.dir, f))


def web_against_direct(o, cli, env, db, n):
    server = os.path.join(o.build, "server", "tv-webserver")
    audit = [cli, "audit", "--all", "--database", os.path.abspath(db), "--quiet"]
    direct = best(2, audit, env)
    for form in ("xml", "binary"):
        port_file = os.path.join(o.dir, "webserver.port")
        if os.path.exists(port_file):
            os.remove(port_file)
        proc = subprocess.Popen([server, "--port", "0", "--port-file", port_file, "--quiet", "--allow",
                                 os.path.abspath(db), "--embedded-no-password-check", "--format", form],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(600):
                if os.path.exists(port_file) and open(port_file).read().strip():
                    break
                time.sleep(0.1)
            port = open(port_file).read().strip()
            ini = os.path.join(o.dir, "web.ini")
            with open(ini, "w") as f:
                f.write(f"[General]\nWebServerActive=1\nURLBase=http://127.0.0.1:{port}\n")
            web_env = dict(env, OKV_INI=ini)
            web, peak, _ = run(audit, web_env)
            web = min(web, best(1, audit, web_env))
            print(f"audit --all over {n} movements: through the web server ({form} form) {web:.2f} s, "
                  f"peak {peak:.0f} MiB, direct {direct:.2f} s")
            name = "through tv-webserver" if form == "xml" else "through tv-webserver --format binary"
            sys.stderr.write(f"RESULT|tesvarin audit --all, {n} movements, {name} vs direct|"
                             f"{web * 1000:.0f} ms|{direct * 1000:.0f} ms|{web / direct:.2f}|<= 2x\n")
            sys.stderr.write(f"RESULT|tesvarin audit --all, {n} movements, {name}, peak memory|"
                             f"{peak:.0f} MiB|-|-|-\n")
        finally:
            proc.terminate()
            proc.wait()


def audit_in_ranges(o, cli, env, db, n):
    root = os.path.dirname(os.path.abspath(__file__))
    server = os.path.join(root, "..", "..", "scripts", "lib", "firebird-server")
    run_dir = os.path.join(o.dir, "fbserver")
    subprocess.run(["isql-fb", "-q", "-user", "SYSDBA", db], check=True, stdout=subprocess.DEVNULL,
                   input=b"GRANT SELECT ON MOV_PRODUTOS TO TESTER; GRANT SELECT ON PRODUTOS TO TESTER; COMMIT;\n")
    os.chmod(db, 0o666)
    pages = os.path.getsize(db) // 8192 + 1024
    subprocess.run([server, "start", run_dir], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, TV_FB_CACHE_PAGES=str(pages)))
    try:
        conf = dict(line.strip().split("=", 1) for line in open(os.path.join(run_dir, "server.env")) if "=" in line)
        remote = f"localhost/{conf['FB_TEST_PORT']}:{os.path.abspath(db)}"
        served = dict(env, TV_DB_PASSWORD=conf["FB_TEST_PASSWORD"])
        jobs = min(os.cpu_count() or 1, 8)
        audit = [cli, "audit", "--all", "--database", remote, "--user", "TESTER", "--quiet", "--jobs"]
        run(audit + ["1"], served)  # the server reads the table into its cache
        one = best(2, audit + ["1"], served)
        many, peak, status = run(audit + [str(jobs)], served)
        many = min(many, best(2, audit + [str(jobs)], served))
        script = ("SET HEADING OFF;\nSELECT CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL FROM "
                  "MOV_PRODUTOS ORDER BY CODIGO, DATA, HORA;\n")
        peer = best(2, ["sh", "-c", f"printf '%s' \"$S\" | isql-fb -q -user TESTER -password \"$P\" '{remote}'"],
                    dict(env, P=conf["FB_TEST_PASSWORD"], S=script))
        print(f"audit --all over {n} movements through a server: {jobs} jobs {many:.2f} s (exit {status}, "
              f"{peak:.1f} MiB), one job {one:.2f} s, isql-fb {peer:.2f} s")
        sys.stderr.write(f"RESULT|tesvarin audit --all --jobs {jobs}, {n} movements on a server, vs --jobs 1|"
                         f"{many * 1000:.0f} ms|{one * 1000:.0f} ms|{many / one:.2f}|<= 0.35x\n")
        sys.stderr.write(f"RESULT|tesvarin audit --all --jobs {jobs}, {n} movements on a server, vs isql-fb "
                         f"fetching the same columns in order|{many * 1000:.0f} ms|{peer * 1000:.0f} ms|"
                         f"{many / peer:.2f}|-\n")
    finally:
        subprocess.run([server, "stop", run_dir], stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
