#!/usr/bin/env bash
# The four typical flows again, this time as an operator would run them by
# hand with the qsdk program: each command as typed (long values shortened),
# then what it printed. Signatures that a wallet or an issuer would make come
# from fixed test keys: the wallet's secp256k1 key 0x4c08...2318 (address
# 0x2c75...5c23), and an issuer's P-256 key whose thumbprint is the token's kid.
#   demo/qsdk_walk.sh <qsdk program>
set -euo pipefail
qsdk=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bold=""; plain=""
if [ -t 1 ]; then bold=$'\033[1m'; plain=$'\033[0m'; fi

# A value as shown in a command line: on one line, long ones shortened.
shorten() {
  local v
  v=$(tr -s ' \n' ' ' <<<"$1")
  v=${v% }
  if [ ${#v} -gt 72 ]; then printf '%s' "${v:0:40}…${v: -12}"; else printf '%s' "$v"; fi
}

# Runs one subcommand, prints it and its output; the output is kept in $out.
# A refusal is shown with its exit status and does not stop the walk.
step() {
  local shown="" arg status=0
  for arg in "$@"; do
    arg=$(shorten "$arg")
    [[ -z "$arg" || "$arg" =~ [[:space:]\"\'\[\{] ]] && arg="'$arg'"
    shown+=" $arg"
  done
  printf '\n%s$ qsdk%s%s\n' "$bold" "$shown" "$plain"
  out=$("$qsdk" "$@" 2>"$tmp/err") || status=$?
  [ -n "$out" ] && printf '%s\n' "$out"
  [ $status -eq 0 ] || printf '%s  (exit status %d)\n' "$(cat "$tmp/err")" "$status"
  return 0
}
note() { printf '\n# %s\n' "$*"; }
field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$out" "$1"; }

# A delegator signs a link binding as the C demo's delegators do: ECDSA over
# SHA-256 of the bytes, r || s with low s; here with the openssl command.
sign_binding() {  # <secret key hex> <binding hex>
  python3 - "$1" "$2" "$tmp" <<'PY'
import subprocess, sys
key, message, tmp = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3]
n = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
der_key = bytes.fromhex("302e0201010420" + key + "a00706052b8104000a")  # SEC 1 key on secp256k1
pem = subprocess.run(["openssl", "ec", "-inform", "DER"], input=der_key, capture_output=True, check=True).stdout
open(f"{tmp}/key.pem", "wb").write(pem)
der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", f"{tmp}/key.pem"], input=message,
                     capture_output=True, check=True).stdout
def integer(at):  # one DER INTEGER at `at`: (value, next offset)
    length = der[at + 1]
    return int.from_bytes(der[at + 2:at + 2 + length], "big"), at + 2 + length
r, at = integer(2)
s, _ = integer(at)
print((r.to_bytes(32, "big") + min(s, n - s).to_bytes(32, "big")).hex())
PY
}

ROOT_SIG=a5b7f1e82f1a326db5c1b1e5714de0d81fc090600e15ae2e86a320abd71faea8080c5c73fb0e8cded6c475b984a7e34836c06562a24255a8f27d1becf8166d521c
VOUCH_SIG=59e5b890f116f65a868cb297b7c90da47993cf2d4e3bd5bbae572c1f5e7e734b02b3940a0b088d7e5d1367a0480a2ccc0302d242399b39b9fac5e7a4b2f077031b
DECOY_KEY='{"kty":"EC","crv":"P-256","x":"vXxzuIsum0ztpiAistqL4TGTpbVu3Cbn33hC4kzQtes","y":"BgWtp72oOsaiuA1-MUBA-kf_Frg7rIXO2wFEUbt85xo"}'
ISSUER_KEY='{"kty":"EC","crv":"P-256","x":"YP7UuiVanTHJYet0xjVtaMBJuJI7Yfps5mliLmDyn7Y","y":"eQP-EAi4vJmkGunpVii8ZPLxsgwtfp9Rd6PClNRGIpk"}'
TOKEN=eyJhbGciOiJFUzI1NiIsInR5cCI6IkpXVCIsImtpZCI6IjBjZWJmMWJjOTg4MDc0OGE5NTU4ODkwNWI3OTg0M2I0MmJhNzVjYjE3NDA1NWUzZTI0NmJmODdmZTAwYjRhNmQifQ.eyJpc3MiOiJodHRwczovL2lzc3Vlci5leGFtcGxlIiwic3ViIjoidXNlci0xIiwiYXVkIjoiY2xpZW50LTEiLCJleHAiOjIwMDAwMDAwMDAsImlhdCI6MTcwMDAwMDAwMCwidGlkIjo3LCJub25jZSI6Im4tMSJ9.dQeuPkh28jJQWt3hmu4d6FZhAohP7r7das3_MIzzFDrUzo91EG-y0Pxzv6KYId25A4-WxnEkqDeM9m0YFi45Jw
GRANTS='[{"res":"docs/*","act":["read"],"cav":{"max_uses":3,"nb":{"zone":"eu","app":"x"}}}]'
LABEL=$(printf 'ab%.0s' {1..32})

echo "=================== the same flows through the qsdk program ==================="

echo; echo "== 1. Wallet sign-in"
step normalize-origin --origin "https://APP.example:443/"
origin=$out
step user-root-binding --origin "$origin"
note "the wallet signs this prose twice; a deterministic wallet gives the same signature both times"
step derive-root-seed --origin "$origin" --signature1-hex "$ROOT_SIG" --signature2-hex "$ROOT_SIG"
seed=$out
step derive-app-key --root-seed-hex "$seed" --tenant 7 --origin "$origin"
app_secret=$(field secret_key_hex); app_pub=$(field pubkey_hex)
note "the relying party hands out a challenge; the deed answers it"
step mint-user-deed --secret-key-hex "$app_secret" --tenant 7 --aud rp.example --origin "$origin" \
  --challenge rp-challenge-1 --exp 1800000000
deed=$out; sub=$(field sub)
step user-sub --pubkey-hex "$app_pub"

echo; echo "== 2. Capability chain on that deed"
step parent-ref-hash-root --root-id "$sub"
parent=$out
step delegation-binding --tenant 7 --iss "$sub" --to agent-1 --grants-json "$GRANTS" --exp 1800000000 \
  --epoch-label-hex "$LABEL" --epoch 1 --parent-ref-hash-hex "$parent"
note "the user's app key signs these bytes: ECDSA over their SHA-256"
signature=$(sign_binding "$app_secret" "$out")
step delegate --tenant 7 --iss "$sub" --to agent-1 --grants-json "$GRANTS" --exp 1800000000 \
  --epoch-label-hex "$LABEL" --epoch 1 --parent-ref-hash-hex "$parent" --pubkey-hex "$app_pub" --signature-hex "$signature"
link1=$out
step parent-ref-hash-link --parent-link-json "$link1"
parent=$out
note "agent-1 delegates on to agent-2 with its own key (derived here for another origin)"
"$qsdk" derive-app-key --root-seed-hex "$seed" --tenant 7 --origin https://agent-1.example >"$tmp/agent"
agent_secret=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["secret_key_hex"])' "$tmp/agent")
agent_pub=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pubkey_hex"])' "$tmp/agent")
"$qsdk" delegation-binding --tenant 7 --iss agent-1 --to agent-2 --grants-json "$GRANTS" --exp 1800000000 \
  --epoch-label-hex "$LABEL" --epoch 1 --parent-ref-hash-hex "$parent" >"$tmp/binding"
signature=$(sign_binding "$agent_secret" "$(cat "$tmp/binding")")
step delegate --tenant 7 --iss agent-1 --to agent-2 --grants-json "$GRANTS" --exp 1800000000 \
  --epoch-label-hex "$LABEL" --epoch 1 --parent-ref-hash-hex "$parent" --pubkey-hex "$agent_pub" --signature-hex "$signature"
link2=$out
step mint-capability-deed --base-deed "$deed" --grants-json "$GRANTS" --delegation-chain-json "[$link1,$link2]"

echo; echo "== 3. Checking an origin vouch (tenant 7, aud rp, epoch 3, exp 1700000000)"
step origin-vouch-binding --tenant 7 --aud rp --origin https://app.example --epoch 3 --exp 1700000000
note "the tenant administrator's wallet signed that prose; the holder recovers the signer at its own origin"
step origin-vouch-signer --tenant 7 --aud rp --origin https://app.example --epoch 3 --exp 1700000000 --signature-hex "$VOUCH_SIG"
signer=$out
note "the same vouch replayed by a page at another origin recovers an address no registry lists"
step origin-vouch-signer --tenant 7 --aud rp --origin https://evil.example --epoch 3 --exp 1700000000 --signature-hex "$VOUCH_SIG"
step is-origin-voucher-calldata --tenant 7 --signer-hex "$signer" --epoch 3
note "the host makes the read-only chain call; its 32-byte answer:"
step decode-bool-return --ret "$(printf '00%.0s' {1..31})01"
note "a failed call returns nothing: an error, never false"
step decode-bool-return --ret ""
step origin-vouch-max-ttl-secs
note "a plain-HTTP origin is refused by the fail-closed policy, as InsecureOrigin"
step origin-vouch-binding --tenant 7 --aud rp --origin http://app.example --epoch 3 --exp 1700000000

echo; echo "== 4. OAuth authorisation code with PKCE"
step generate-pkce
challenge=$(field challenge)
step build-authorize-url --issuer https://issuer.example --client-id client-1 --redirect-uri https://app.example/callback \
  --state "state 1" --nonce n-1 --code-challenge "$challenge"
note "after the token exchange, the ID token is verified against the issuer's key set at the host's clock"
step verify-token-at --jwt "$TOKEN" --jwks-json "{\"keys\":[$DECOY_KEY,$ISSUER_KEY]}" --expected-iss https://issuer.example \
  --expected-aud client-1 --now-unix 1700000100
note "the nonce is the host's to compare: it sent n-1"
step issuer-key-id --jwk-json "$ISSUER_KEY"
note "the same token one second past its expiry and the 60-second leeway"
step verify-token-at --jwt "$TOKEN" --jwks-json "{\"keys\":[$DECOY_KEY,$ISSUER_KEY]}" --expected-iss https://issuer.example \
  --expected-aud client-1 --now-unix 2000000061
