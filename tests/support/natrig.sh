#!/usr/bin/env bash
# natrig.sh up|down|cut|mend PREFIX: two homes behind their own NAT routers and a
# "public" namespace between them, for the file relay tests (root only).
#
#   PREFIX-pub   the server: 10.77.9.1 on its loopback, reached over the routers
#   PREFIX-r1    router of home 1: WAN 10.77.1.2 (to pub), LAN 192.168.1.1
#   PREFIX-r2    router of home 2: WAN 10.77.2.2, LAN 192.168.2.1
#   PREFIX-h1/2  the homes: 192.168.1.2 and 192.168.2.2, default route via their router
#
# Each router masquerades what leaves on its WAN and accepts no connection from
# there (nftables: only established traffic comes back), like a home router. "cut"
# drops everything through router 2 (home 2's link breaks), "mend" lifts that.
set -euo pipefail
action=${1:?up, down, cut or mend}
p=${2:?namespace prefix}
ns() { ip netns exec "$p-$1" "${@:2}"; }

case "$action" in
up)
  for n in pub r1 r2 h1 h2; do ip netns add "$p-$n"; ns "$n" ip link set lo up; done
  ns pub ip addr add 10.77.9.1/32 dev lo
  for i in 1 2; do
    ip link add "$p-w$i" netns "$p-pub" type veth peer name wan netns "$p-r$i"
    ip link add "$p-l$i" netns "$p-h$i" type veth peer name lan netns "$p-r$i"
    ns pub ip addr add "10.77.$i.1/24" dev "$p-w$i"
    ns pub ip link set "$p-w$i" up
    ns "r$i" ip addr add "10.77.$i.2/24" dev wan
    ns "r$i" ip addr add "192.168.$i.1/24" dev lan
    ns "r$i" ip link set wan up
    ns "r$i" ip link set lan up
    ns "r$i" ip route add default via "10.77.$i.1"
    ns "r$i" sysctl -qw net.ipv4.ip_forward=1
    ns "h$i" ip addr add "192.168.$i.2/24" dev "$p-l$i"
    ns "h$i" ip link set "$p-l$i" up
    ns "h$i" ip route add default via "192.168.$i.1"
    ns "r$i" nft -f - <<NFT
table ip nat {
  chain postrouting { type nat hook postrouting priority 100; oifname "wan" masquerade; }
}
table inet filter {
  chain input { type filter hook input priority 0; policy drop; ct state established,related accept; iifname { "lo", "lan" } accept; }
  chain forward { type filter hook forward priority 0; policy drop; ct state established,related accept; iifname "lan" oifname "wan" accept; }
}
NFT
  done
  ;;
cut)
  ns r2 nft add table inet natrigcut
  ns r2 nft add chain inet natrigcut forward '{ type filter hook forward priority -10; policy drop; }'
  ;;
mend)
  ns r2 nft delete table inet natrigcut
  ;;
down)
  for n in h1 h2 r1 r2 pub; do ip netns del "$p-$n" 2>/dev/null || true; done
  ;;
*)
  echo "natrig.sh: unknown action $action" >&2
  exit 2
  ;;
esac
