SELECT ':nao', "a:b", x::int FROM T WHERE A=:"quoted name" AND B=:x+1)
:'q'