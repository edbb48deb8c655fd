#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster in a temporary folder on a free
# loopback port. Prints the folder; its env.sh exports TRV518_PG_*.
# The tests' cluster does not wait for the disk (fsync off); with
# TRV518_PG_DURABLE=1 it keeps the server's defaults, as a store server runs.
set -euo pipefail
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/initdb" ] || { echo "pg-start: initdb not found" >&2; exit 1; }
dir="$(mktemp -d /tmp/trv518-pg.XXXXXX)"
chmod 755 "$dir"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres:postgres "$dir"
  as_pg=(runuser -u postgres --)
fi
"${as_pg[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
# Members of the role trv518_pwcheck must give their password over TCP (the
# tests of passwords that reach the server); every other role stays trusted.
hba="$dir/data/pg_hba.conf"
{ echo "host all +trv518_pwcheck 127.0.0.1/32 scram-sha-256"; cat "$hba"; } >"$dir/pg_hba.conf.new"
cat "$dir/pg_hba.conf.new" >"$hba"
rm -f "$dir/pg_hba.conf.new"
opts="-c listen_addresses=127.0.0.1 -p $port -k $dir"
if [ "${TRV518_PG_DURABLE:-0}" != 1 ]; then
  opts="$opts -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
fi
"${as_pg[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$opts" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
psql -h 127.0.0.1 -p "$port" -U postgres -q -c "CREATE ROLE trv518 LOGIN SUPERUSER PASSWORD 'trv518';" >/dev/null
psql -h 127.0.0.1 -p "$port" -U postgres -q -c "CREATE DATABASE trv518 OWNER trv518;" >/dev/null
psql -h 127.0.0.1 -p "$port" -U postgres -q -c "CREATE ROLE trv518_pwcheck NOLOGIN;" >/dev/null
cat > "$dir/env.sh" <<ENV
export TRV518_PG_HOST=127.0.0.1
export TRV518_PG_PORT=$port
export TRV518_PG_DB=trv518
export TRV518_PG_USER=trv518
export TRV518_PG_PASSWORD=trv518
export TRV518_PG_BIN=$bin
export TRV518_PG_DIR=$dir
ENV
echo "$dir"
